#include "platform/QtNetworkReachabilitySource.h"

#include <QNetworkInformation>

namespace tallix {

namespace {

std::optional<bool> availability(QNetworkInformation::Reachability r) {
    if (r == QNetworkInformation::Reachability::Unknown)
        return std::nullopt;
    return r == QNetworkInformation::Reachability::Online;
}

} // namespace

QtNetworkReachabilitySource::QtNetworkReachabilitySource(QObject* parent)
    : NetworkReachabilitySource(parent) {
    // The default backend on Linux is NetworkManager's only; a desktop without it
    // (systemd-networkd, a plain Wi-Fi daemon) still has GLib's monitor.
    if (!QNetworkInformation::instance() && !QNetworkInformation::loadDefaultBackend() &&
        !QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability))
        return;
    auto* info = QNetworkInformation::instance();
    if (!info || !info->supports(QNetworkInformation::Feature::Reachability))
        return;
    connect(info, &QNetworkInformation::reachabilityChanged, this,
            [this](QNetworkInformation::Reachability r) {
                if (const auto available = availability(r))
                    emit availabilityChanged(*available);
            });
}

std::optional<bool> QtNetworkReachabilitySource::isAvailable() const {
    auto* info = QNetworkInformation::instance();
    if (!info || !info->supports(QNetworkInformation::Feature::Reachability))
        return std::nullopt;
    return availability(info->reachability());
}

} // namespace tallix
