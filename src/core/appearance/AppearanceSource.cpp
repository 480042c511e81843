#include "core/appearance/AppearanceSource.h"

#include <QPointer>

namespace tallix {

namespace {

QPointer<AppearanceSource>& installed() {
    static QPointer<AppearanceSource> source;
    return source;
}

} // namespace

void AppearanceSource::setColorScheme(ColorScheme scheme) {
    if (m_colorScheme == scheme)
        return;
    m_colorScheme = scheme;
    emit changed();
}

void AppearanceSource::setReduceMotion(bool on) {
    if (m_reduceMotion == on)
        return;
    m_reduceMotion = on;
    emit changed();
}

void AppearanceSource::setReduceTransparency(bool on) {
    if (m_reduceTransparency == on)
        return;
    m_reduceTransparency = on;
    emit changed();
}

AppearanceSource* AppearanceSource::shared() {
    if (AppearanceSource* source = installed())
        return source;
    static AppearanceSource* const fallback = new AppearanceSource();
    return fallback;
}

void AppearanceSource::setShared(AppearanceSource* source) {
    installed() = source;
}

} // namespace tallix
