#pragma once
// Starts applications and opens addresses the way the desktop does.
#include "core/domain/AIToolLauncher.h"
#include "core/system/ToolApplications.h"

#include <QProcessEnvironment>
#include <QStringList>
#include <QUrl>

#include <chrono>
#include <functional>

namespace tallix::DesktopLauncher {

// How long a program started to open something for the user may take to fail. One still
// running then has opened it: a terminal runs until its shell ends, and xdg-open may run the
// file manager itself, so how either ends later says nothing about the opening.
inline constexpr std::chrono::milliseconds openerSettle{10000};

// Told whether the program opened what it was asked to.
using Opened = std::function<void(bool opened)>;

// Starts the application detached (it outlives Tallix), in the home folder.
bool launch(const ApplicationLocation& location);

// The desktop's URL opener (web pages in the browser, deep links to their handler): xdg-open
// on environment's PATH, judged as open() judges, else Qt's (false without a GUI application
// object). done, when given, hears whether anything took the address.
void openURL(const QUrl& url, Opened done = {},
             const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment(),
             std::chrono::milliseconds settle = openerSettle);

// Starts command (program, then arguments) in workingDirectory with environment, in a session
// of its own: it outlives Tallix, and no signal to the terminal Tallix runs in reaches it.
// done follows on this thread, at once or later, never more than once: false when the program
// could not start, or exited with another status than 0 or died before settle had passed;
// true otherwise. Nothing waits for the program.
void open(const QStringList& command, const QString& workingDirectory, const QProcessEnvironment& environment,
          Opened done, std::chrono::milliseconds settle = openerSettle);

// The desktop's opener (xdg-open, found on environment's PATH) on a local folder, judged as
// open() judges. No opener: false at once.
void openFolder(const QString& folder, Opened done,
                const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment(),
                std::chrono::milliseconds settle = openerSettle);

// A tool launcher that starts and opens through launch() and openURL(); couldNotOpen hears of
// an address nothing took.
AIToolLauncher toolLauncher(std::function<void(const QUrl&)> couldNotOpen = {});

} // namespace tallix::DesktopLauncher
