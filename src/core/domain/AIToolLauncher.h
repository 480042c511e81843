#pragma once
// Opens a tool's installed application, else its web page, and Codex agent tasks through
// the "codex://threads/" deep link. Main thread only. Starting and opening are the
// platform layer's (DesktopLauncher::toolLauncher() fills them in); by default they do nothing.
#include "core/domain/AIToolDescriptor.h"
#include "core/system/ToolApplications.h"

#include <QString>
#include <QUrl>
#include <functional>
#include <optional>

namespace tallix {

struct AIToolLauncher {
    // Live default: the XDG application folders and PATH.
    std::function<std::optional<ApplicationLocation>(const QString& bundleIdentifier)> findApplication =
        [](const QString& bundleIdentifier) { return ToolApplications::locate(bundleIdentifier); };
    std::function<void(const ApplicationLocation&)> launchApplication = [](const ApplicationLocation&) {};
    std::function<void(const QUrl&)> openURL = [](const QUrl&) {};

    static QUrl codexWebsiteURL();

    // The first of the descriptor's applications (in bundle-identifier order) that is installed.
    std::optional<ApplicationLocation> applicationURL(const AIToolDescriptor& descriptor) const;

    // The installed application, else the web page (http or https only), else nothing.
    void open(const AIToolDescriptor& descriptor) const;

    // The Codex app, else the Codex web page.
    void openCodex() const;

    // "codex://threads/" and the id percent-encoded for a path, "/" included; nothing for an
    // empty id.
    static std::optional<QUrl> codexTaskURL(const QString& id);

    // Hands the task's deep link to the desktop, which starts whatever handles "codex:".
    void openCodexTask(const QString& id) const;
};

} // namespace tallix
