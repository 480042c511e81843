#include "ui/settings/PhonePairingWatch.h"

#include "core/async/Clock.h"
#include "core/async/Detached.h"
#include "core/relay/RelaySyncController.h"
#include "ui/settings/SettingsStyle.h"

#include <QMessageBox>
#include <QPushButton>

namespace tallix {

namespace {

QCoro::Task<void> refresh(QPointer<RelaySyncController> relay) {
    if (!relay)
        co_return;
    try {
        co_await relay->refreshDevices();
    } catch (...) {
        // The relay's status says how it went.
    }
}

QCoro::Task<void> disconnectAll(QPointer<RelaySyncController> relay) {
    if (relay)
        co_await relay->disconnectAll();
}

QCoro::Task<void> revokeDevice(QPointer<RelaySyncController> relay, RelayPhoneDevice device) {
    if (relay)
        co_await relay->revoke(device);
}

} // namespace

PhonePairingWatch::PhonePairingWatch(RelaySyncController* relay, std::shared_ptr<Clock> clock,
                                     std::function<void()> expired, QObject* parent)
    : QObject(parent), m_relay(relay), m_clock(std::move(clock)), m_expired(std::move(expired)) {}

PhonePairingWatch::~PhonePairingWatch() = default;

void PhonePairingWatch::watch(const std::optional<QDateTime>& shownCodeExpiresAt) {
    if (!shownCodeExpiresAt || !m_relay) {
        m_refresh.reset();
        m_expiry.reset();
        return;
    }
    if (!m_refresh || !m_refresh->isActive())
        m_refresh = m_clock->startTimer(deviceRefreshInterval, true, this, [this] { refreshDevices(); });
    if (!m_expiry || !m_expiry->isActive() || m_expiresAt != *shownCodeExpiresAt) {
        m_expiresAt = *shownCodeExpiresAt;
        const qint64 wait = m_clock->now().msecsTo(m_expiresAt) + 1;
        m_expiry =
            m_clock->startTimer(std::chrono::milliseconds(std::max<qint64>(1, wait)), false, this, [this] {
                if (m_expired)
                    m_expired();
            });
    }
}

bool PhonePairingWatch::isWatching() const {
    return m_refresh && m_refresh->isActive();
}

void PhonePairingWatch::refreshDevices() {
    runDetached(refresh(m_relay), "refreshing the paired iPhones");
}

QMessageBox* PhonePairingWatch::confirmDisconnectAll(QWidget* parent, RelaySyncController* relay) {
    // Deleting the channel revokes every phone and tool at once: one stray click must not.
    auto* dialog = new QMessageBox(parent);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setIcon(QMessageBox::Warning);
    dialog->setWindowTitle(QStringLiteral("Disconnect all devices?"));
    dialog->setTextFormat(Qt::PlainText);
    dialog->setText(QStringLiteral("Disconnect all devices?"));
    SettingsStyle::setPlainInformativeText(
        dialog,
        QStringLiteral(
            "Disconnecting deletes the shared server channel and revokes every iPhone and paired AI tool."));
    QPushButton* confirm = dialog->addButton(QStringLiteral("Disconnect All"), QMessageBox::DestructiveRole);
    dialog->addButton(QMessageBox::Cancel);
    dialog->setDefaultButton(QMessageBox::Cancel);
    QObject::connect(dialog, &QMessageBox::finished, dialog,
                     [dialog, confirm, relay = QPointer<RelaySyncController>(relay)] {
                         if (dialog->clickedButton() == confirm)
                             runDetached(disconnectAll(relay), "disconnecting from the relay");
                     });
    dialog->open();
    return dialog;
}

void PhonePairingWatch::revoke(RelaySyncController* relay, const RelayPhoneDevice& device) {
    runDetached(revokeDevice(relay, device), "revoking an iPhone");
}

} // namespace tallix
