#pragma once
// Reports whether the network can be reached. The usage store keeps the last
// report and refreshes only when it goes from unavailable to available.
// The base class never fires on its own and knows nothing: tests emit
// availabilityChanged() by hand; QtNetworkReachabilitySource is the live one.
#include <QObject>
#include <optional>

namespace tallix {

class NetworkReachabilitySource : public QObject {
    Q_OBJECT
  public:
    explicit NetworkReachabilitySource(QObject* parent = nullptr) : QObject(parent) {}

    // The availability right now, when known; a watcher takes this as its first report.
    virtual std::optional<bool> isAvailable() const { return std::nullopt; }

  signals:
    void availabilityChanged(bool available);
};

} // namespace tallix
