#pragma once
// What the panel code needs to know of one display, so geometry and docking can
// be computed and tested without real screens.
#include <QList>
#include <QRect>
#include <QString>

class QScreen;

namespace tallix {

struct ScreenInfo {
    // Stable across runs: the connector name, plus the serial number when the
    // display reports one.
    QString key;
    // Full frame and the part not taken by panels and docks, in global logical pixels.
    QRect geometry;
    QRect availableGeometry;

    bool operator==(const ScreenInfo&) const = default;

    static QString displayKey(const QScreen* screen);
    static ScreenInfo from(const QScreen* screen);
    // Every attached display, the primary one first.
    static QList<ScreenInfo> attached();
};

// Right and bottom edges as coordinates just past the last pixel, the way the
// geometry formulas use them.
inline int maxX(const QRect& r) {
    return r.x() + r.width();
}
inline int maxY(const QRect& r) {
    return r.y() + r.height();
}

} // namespace tallix
