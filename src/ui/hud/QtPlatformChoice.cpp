#include "ui/hud/QtPlatformChoice.h"

#include <cstdio>

#include <unistd.h>
#include <xcb/xcb.h>

namespace tallix::QtPlatformChoice {

namespace {

QtMessageHandler s_previousHandler = nullptr;

void startupMessageHandler(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (type != QtFatalMsg) {
        if (s_previousHandler)
            s_previousHandler(type, context, message);
        return;
    }
    // The only fatal error while the application object is being made is Qt finding
    // no platform that starts; its advice to reinstall would mislead.
    std::fputs("Tallix cannot start: no window system answers (no X server, and no other Qt platform "
               "works here). Start it inside a desktop session, or set DISPLAY or QT_QPA_PLATFORM.\n",
               stderr);
    ::_exit(1);
}

} // namespace

std::optional<QByteArray> choose(const QByteArray& requested, bool xServerAnswers) {
    if (!requested.isEmpty())
        return requested;
    if (xServerAnswers)
        return QByteArray("xcb");
    return std::nullopt;
}

bool xServerAnswers() {
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    const bool answers = !xcb_connection_has_error(c);
    xcb_disconnect(c);
    return answers;
}

void selectDefault() {
    const QByteArray requested = qgetenv("QT_QPA_PLATFORM");
    const bool answers = requested.isEmpty() && xServerAnswers();
    if (const auto platform = choose(requested, answers))
        qputenv("QT_QPA_PLATFORM", *platform);
    else
        std::fputs("Tallix: no X server answers, so the HUD cannot place itself on this desktop.\n", stderr);
    s_previousHandler = qInstallMessageHandler(startupMessageHandler);
}

void didStart() {
    qInstallMessageHandler(s_previousHandler);
}

} // namespace tallix::QtPlatformChoice
