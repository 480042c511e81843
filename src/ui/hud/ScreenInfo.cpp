#include "ui/hud/ScreenInfo.h"

#include <QGuiApplication>
#include <QScreen>

namespace tallix {

QString ScreenInfo::displayKey(const QScreen* screen) {
    if (!screen)
        return {};
    const QString serial = screen->serialNumber();
    if (serial.isEmpty())
        return screen->name();
    return screen->name() + QLatin1Char('/') + serial;
}

ScreenInfo ScreenInfo::from(const QScreen* screen) {
    if (!screen)
        return {};
    return {displayKey(screen), screen->geometry(), screen->availableGeometry()};
}

QList<ScreenInfo> ScreenInfo::attached() {
    QList<ScreenInfo> result;
    const QScreen* primary = QGuiApplication::primaryScreen();
    if (primary)
        result.append(from(primary));
    for (const QScreen* screen : QGuiApplication::screens()) {
        if (screen != primary)
            result.append(from(screen));
    }
    return result;
}

} // namespace tallix
