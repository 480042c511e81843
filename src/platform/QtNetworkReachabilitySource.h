#pragma once
// Reachability from QNetworkInformation (NetworkManager's backend, else any that
// reports reachability, such as GLib's).
// Available means online; without a backend nothing is ever reported.
#include "core/system/NetworkReachabilitySource.h"

namespace tallix {

class QtNetworkReachabilitySource : public NetworkReachabilitySource {
    Q_OBJECT
  public:
    explicit QtNetworkReachabilitySource(QObject* parent = nullptr);

    std::optional<bool> isAvailable() const override;
};

} // namespace tallix
