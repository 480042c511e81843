#pragma once

#include <optional>

#include <QString>
#include <QStringView>

namespace tallix {

// The screen edge the HUD panel is docked to. Persisted by case name.
enum class MagnetEdge { left, right };

inline QString magnetEdgeName(MagnetEdge edge) {
    return edge == MagnetEdge::left ? QStringLiteral("left") : QStringLiteral("right");
}

inline std::optional<MagnetEdge> magnetEdgeFromName(QStringView name) {
    if (name == u"left")
        return MagnetEdge::left;
    if (name == u"right")
        return MagnetEdge::right;
    return std::nullopt;
}

} // namespace tallix
