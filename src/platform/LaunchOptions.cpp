#include "platform/LaunchOptions.h"

namespace tallix {

LaunchOptions LaunchOptions::parse(const QStringList& arguments) {
    LaunchOptions options;
    options.showBranches = arguments.contains(QStringLiteral("--show-branches"));
    options.showCleanup = arguments.contains(QStringLiteral("--show-cleanup"));
    options.showMain = arguments.contains(QStringLiteral("--show-main"));
    options.background = arguments.contains(QStringLiteral("--background"));
    options.showWhatsNew = arguments.contains(QStringLiteral("--show-whats-new"));
    return options;
}

LaunchOptions::Window LaunchOptions::launchWindow() const {
    if (showBranches)
        return Window::worktrees;
    if (showCleanup)
        return Window::cleanup;
    if (showMain)
        return Window::main;
    if (background)
        return Window::none;
    return Window::main;
}

} // namespace tallix
