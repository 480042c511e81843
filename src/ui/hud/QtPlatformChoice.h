#pragma once
// Which Qt platform Tallix runs on. The HUD panel places itself anywhere on the
// desktop and off its edges, which only X11 lets a program do (XWayland on a
// Wayland session), so X11 is taken whenever an X server answers. Runs before the
// application object exists.
#include <optional>

#include <QByteArray>

namespace tallix::QtPlatformChoice {

// The platform to ask Qt for; nothing leaves the choice to Qt. The user's own
// QT_QPA_PLATFORM always wins.
std::optional<QByteArray> choose(const QByteArray& requested, bool xServerAnswers);
bool xServerAnswers();

// Sets QT_QPA_PLATFORM from choose(), with a one-line warning when the HUD cannot
// place itself. Until didStart(), a start that finds no working platform at all ends
// the process with status 1 and a clear message rather than Qt's abort.
void selectDefault();
void didStart();

} // namespace tallix::QtPlatformChoice
