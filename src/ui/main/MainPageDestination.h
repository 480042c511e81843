#pragma once
// Where a request for the main window asks it to go, and the sections of its sidebar and page.
#include <QString>

#include <optional>

namespace tallix {

enum class MainPageDestination {
    overview,  // the top of the page, the usage overview
    worktrees, // the branches section
    cleanup,   // the storage paperweight, with the cleanup progress when a cleanup runs or a result stands
    resources, // the resources section
    settings,  // the settings pane
};

enum class OverviewSection { overview, resources, branches, settings };

namespace MainPageDestinationCoding {

inline QString rawValue(MainPageDestination destination) {
    switch (destination) {
    case MainPageDestination::overview:
        return QStringLiteral("overview");
    case MainPageDestination::worktrees:
        return QStringLiteral("worktrees");
    case MainPageDestination::cleanup:
        return QStringLiteral("cleanup");
    case MainPageDestination::resources:
        return QStringLiteral("resources");
    case MainPageDestination::settings:
        return QStringLiteral("settings");
    }
    return {};
}

// Nothing for a text that names no case.
inline std::optional<MainPageDestination> fromRawValue(const QString& raw) {
    for (MainPageDestination d :
         {MainPageDestination::overview, MainPageDestination::worktrees, MainPageDestination::cleanup,
          MainPageDestination::resources, MainPageDestination::settings})
        if (rawValue(d) == raw)
            return d;
    return std::nullopt;
}

} // namespace MainPageDestinationCoding

} // namespace tallix
