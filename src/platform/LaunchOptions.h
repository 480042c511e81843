#pragma once
// The launch flags of the tallix command line.
#include <QStringList>

namespace tallix {

struct LaunchOptions {
    // Which window opens once launching has finished.
    enum class Window { none, main, worktrees, cleanup };

    bool showBranches = false;
    bool showCleanup = false;
    bool showMain = false;
    bool background = false;
    bool showWhatsNew = false;

    // Flags count anywhere in the list; anything else is ignored.
    static LaunchOptions parse(const QStringList& arguments);

    // "--show-branches" wins over "--show-cleanup"; "--show-main" wins over
    // "--background" (which the autostart entry passes).
    Window launchWindow() const;

    bool operator==(const LaunchOptions&) const = default;
};

} // namespace tallix
