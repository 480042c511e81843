#pragma once
// What both iPhone sync forms do around a phone pairing code on show: they read the paired
// iPhones again every 5 seconds, so the phone that takes the code appears within seconds
// rather than at the next heartbeat, and they are told when the code expires, so it leaves
// the page then. Nothing runs while no code is on show. Also the confirmation in front of
// "Disconnect All", and the Revoke of one iPhone.
#include <QDateTime>
#include <QObject>
#include <QPointer>

#include <chrono>
#include <functional>
#include <memory>

class QMessageBox;
class QWidget;

namespace tallix {

class Clock;
class ClockTimer;
class RelaySyncController;
struct RelayPhoneDevice;

class PhonePairingWatch : public QObject {
    Q_OBJECT
  public:
    static constexpr std::chrono::seconds deviceRefreshInterval{5};

    // expired: the code on show has just expired (redraw).
    PhonePairingWatch(RelaySyncController* relay, std::shared_ptr<Clock> clock, std::function<void()> expired,
                      QObject* parent = nullptr);
    ~PhonePairingWatch() override;

    // The code on show now, if any; none also while the page is hidden.
    void watch(const std::optional<QDateTime>& shownCodeExpiresAt);
    bool isWatching() const;

    // Reads the paired iPhones again (failures show in the relay's status).
    void refreshDevices();

    // Asks whether to delete the channel; disconnects when the user confirms.
    static QMessageBox* confirmDisconnectAll(QWidget* parent, RelaySyncController* relay);

    // Revokes one paired iPhone in the background (failures show in the relay's status).
    static void revoke(RelaySyncController* relay, const RelayPhoneDevice& device);

  private:
    QPointer<RelaySyncController> m_relay;
    std::shared_ptr<Clock> m_clock;
    std::function<void()> m_expired;
    std::unique_ptr<ClockTimer> m_refresh;
    std::unique_ptr<ClockTimer> m_expiry;
    QDateTime m_expiresAt;
};

} // namespace tallix
