#pragma once
// The one-row update reminder at the foot of the main window's sidebar: what it says for
// each update status, and whether a click starts a check on its way to the settings.
#include "core/update/UpdateStatus.h"

#include <QString>

namespace tallix::SidebarUpdateReminder {

enum class Icon {
    progress, // a check, download or preparation runs
    download, // an update can be installed
    check,    // nothing to install: the check symbol
};

QString title(const UpdateStatus& status);
// "Version 1.2 is ready" with an update, "Version <current>" while idle, else the status line.
QString detail(const UpdateStatus& status, const QString& currentVersionText);
Icon icon(const UpdateStatus& status);
QString toolTip(const UpdateStatus& status);
// After opening the settings: a check starts for failed, idle and up-to-date.
bool clickStartsCheck(const UpdateStatus& status);

} // namespace tallix::SidebarUpdateReminder
