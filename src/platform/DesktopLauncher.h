#pragma once
// Starts applications and opens addresses the way the desktop does.
#include "platform/ToolApplications.h"

#include <QUrl>

namespace tallix::DesktopLauncher {

// Starts the application detached (it outlives Tallix), in the home folder.
bool launch(const ApplicationLocation& location);

// The desktop's URL opener (web pages in the browser, deep links to their handler).
// False without a GUI application object.
bool openURL(const QUrl& url);

} // namespace tallix::DesktopLauncher
