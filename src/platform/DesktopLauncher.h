#pragma once
// Starts applications and opens addresses the way the desktop does.
#include "core/domain/AIToolLauncher.h"
#include "core/system/ToolApplications.h"

#include <QUrl>

namespace tallix::DesktopLauncher {

// Starts the application detached (it outlives Tallix), in the home folder.
bool launch(const ApplicationLocation& location);
// The same in the given folder (a terminal opens there).
bool launch(const ApplicationLocation& location, const QString& workingDirectory);

// The desktop's URL opener (web pages in the browser, deep links to their handler).
// False without a GUI application object.
bool openURL(const QUrl& url);

// A tool launcher that starts and opens through the two functions above.
AIToolLauncher toolLauncher();

} // namespace tallix::DesktopLauncher
