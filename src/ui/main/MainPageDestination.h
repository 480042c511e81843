#pragma once
// Where the main window is asked to go.
namespace tallix {

enum class MainPageDestination { overview, worktrees, cleanup, resources, settings };

} // namespace tallix
