#include "core/git/ToolStorageCatalog.h"

namespace tallix::ToolStorageCatalog {

const QList<Row>& rows() {
    using enum ToolStorageKind;
    // Electron apps keep their data and caches in ~/.config/<app> on Linux; command-line
    // tools follow the XDG defaults. Xcode and the iOS simulators have no Linux form.
    static const QList<Row> catalog = {
        {QStringLiteral("Claude Code transcripts"), QStringLiteral(".claude/projects"), history},
        {QStringLiteral("Claude Code file history"), QStringLiteral(".claude/file-history"), history},
        {QStringLiteral("Claude Code versions"), QStringLiteral(".local/share/claude/versions"), runtime},
        {QStringLiteral("Claude VM bundles"), QStringLiteral(".config/Claude/vm_bundles"), runtime},
        {QStringLiteral("Claude app caches"), QStringLiteral(".config/Claude/Cache"), rebuildable},
        {QStringLiteral("Claude app code cache"), QStringLiteral(".config/Claude/Code Cache"), rebuildable},
        {QStringLiteral("Codex sessions"), QStringLiteral(".codex/sessions"), history},
        {QStringLiteral("Codex archived sessions"), QStringLiteral(".codex/archived_sessions"), history},
        {QStringLiteral("Codex thread history"), QStringLiteral(".codex/thread_history_1.sqlite"), history},
        {QStringLiteral("Codex state"), QStringLiteral(".codex/state_5.sqlite"), history},
        {QStringLiteral("Codex generated images"), QStringLiteral(".codex/generated_images"), history},
        {QStringLiteral("Codex visualizations"), QStringLiteral(".codex/visualizations"), review},
        {QStringLiteral("Codex packages"), QStringLiteral(".codex/packages"), runtime},
        {QStringLiteral("Codex plugins"), QStringLiteral(".codex/plugins"), runtime},
        {QStringLiteral("Cursor app data"), QStringLiteral(".config/Cursor"), review},
        {QStringLiteral("Cursor projects and extensions"), QStringLiteral(".cursor"), review},
        {QStringLiteral("Grok Build"), QStringLiteral(".grok"), review},
        {QStringLiteral("SwiftPM cache"), QStringLiteral(".cache/org.swift.swiftpm"), rebuildable},
        {QStringLiteral("npm cache"), QStringLiteral(".npm"), rebuildable},
        {QStringLiteral("pnpm store"), QStringLiteral(".local/share/pnpm"), rebuildable},
        {QStringLiteral("Shared ~/.cache folder"), QStringLiteral(".cache"), rebuildable},
        {QStringLiteral("Go build cache"), QStringLiteral(".cache/go-build"), rebuildable},
        {QStringLiteral("Go modules"), QStringLiteral("go/pkg/mod"), rebuildable},
        {QStringLiteral("pip cache"), QStringLiteral(".cache/pip"), rebuildable},
        {QStringLiteral("uv cache"), QStringLiteral(".local/share/uv"), rebuildable},
        {QStringLiteral("Homebrew cache"), QStringLiteral(".cache/Homebrew"), rebuildable},
        {QStringLiteral("Playwright browsers"), QStringLiteral(".cache/ms-playwright"), rebuildable},
    };
    return catalog;
}

} // namespace tallix::ToolStorageCatalog
