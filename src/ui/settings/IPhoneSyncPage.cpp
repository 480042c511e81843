#include "ui/settings/IPhoneSyncPage.h"

#include "core/async/Detached.h"
#include "core/format/Formatting.h"
#include "core/relay/RelaySyncController.h"
#include "core/settingspages/SettingsText.h"
#include "ui/drawing/FocusRing.h"
#include "ui/settings/HUDSettingsView.h"
#include "ui/settings/PhonePairingWatch.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QShowEvent>
#include <QVBoxLayout>

namespace tallix {

namespace {

const QString footerText = QStringLiteral("Normalized limit percentages and reset times are relayed, and "
                                          "session alerts carry their session titles and "
                                          "workspace names. A paired iPhone forwards them to Apple Watch. "
                                          "Disconnecting deletes the shared server channel "
                                          "and revokes every iPhone and paired AI tool.");

QCoro::Task<void> pressMainButton(QPointer<RelaySyncController> relay) {
    if (!relay)
        co_return;
    // Asked again now: the link may have gone since the button was drawn.
    if (SettingsText::isLinked(*relay->defaults()))
        co_await relay->createPairingCode();
    else
        co_await relay->createChannel();
}

// One paired iPhone: its name, how long ago it was seen, and Revoke.
class DeviceRow : public QWidget {
  public:
    explicit DeviceRow(std::function<void(const RelayPhoneDevice&)> revokeAction) {
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(8);
        row->addWidget(new SymbolView(QStringLiteral("iphone"), 16, SettingsStyle::Tint::primary));
        name = SettingsStyle::label({});
        row->addWidget(name, 1);
        seen = SettingsStyle::label({}, SettingsStyle::Size::caption, SettingsStyle::Tint::secondary);
        row->addWidget(seen);
        revoke = new QPushButton(QStringLiteral("Revoke"));
        SettingsStyle::tint(revoke, SettingsStyle::Tint::red);
        row->addWidget(revoke);
        connect(revoke, &QPushButton::clicked, this, [this, revokeAction = std::move(revokeAction)] {
            if (revokeAction)
                revokeAction(device);
        });
    }

    void display(const RelayPhoneDevice& shown, const QDateTime& now) {
        device = shown;
        name->setText(shown.name);
        seen->setText(Formatting::relativeDate(std::min(shown.lastSeenAt, now), now));
        revoke->setAccessibleName(QStringLiteral("Revoke ") + shown.name);
    }

    RelayPhoneDevice device;
    QLabel* name = nullptr;
    QLabel* seen = nullptr;
    QPushButton* revoke = nullptr;
};

QWidget* valueRow(const QString& title, QLabel* value) {
    auto* box = new QWidget;
    auto* row = SettingsRows::labelled(title, value);
    row->setContentsMargins(0, 0, 0, 0);
    box->setLayout(row);
    return box;
}

} // namespace

IPhoneSyncPage::IPhoneSyncPage(HUDSettingsView* view, QWidget* parent) : SettingsPage(view, 0, parent) {
    const SettingsContext& c = context();

    SettingsSection* connection = addSection(QStringLiteral("Connection"));
    m_notConnected = new QWidget;
    auto* empty = new QVBoxLayout(m_notConnected);
    empty->setSpacing(6);
    empty->addWidget(
        new SymbolView(QStringLiteral("iphone.and.arrow.forward"), 32, SettingsStyle::Tint::secondary), 0,
        Qt::AlignHCenter);
    m_notConnectedTitle = SettingsStyle::label(QStringLiteral("Not Connected"), SettingsStyle::Size::title3);
    m_notConnectedTitle->setFont(SettingsStyle::font(SettingsStyle::Size::title3, QFont::DemiBold));
    empty->addWidget(m_notConnectedTitle, 0, Qt::AlignHCenter);
    auto* description =
        SettingsStyle::label(QStringLiteral("Create a code, then enter it in Tallix on iPhone."),
                             SettingsStyle::Size::body, SettingsStyle::Tint::secondary, true);
    description->setAlignment(Qt::AlignHCenter);
    empty->addWidget(description);
    connection->addRow(m_notConnected);

    m_linkedRows = new QWidget;
    auto* linked = new QVBoxLayout(m_linkedRows);
    linked->setContentsMargins(0, 0, 0, 0);
    linked->setSpacing(10);
    m_macName = SettingsStyle::label({}, SettingsStyle::Size::body, SettingsStyle::Tint::secondary);
    linked->addWidget(valueRow(QStringLiteral("Computer"), m_macName));
    m_status = SettingsStyle::label({}, SettingsStyle::Size::body, SettingsStyle::Tint::secondary, true);
    m_status->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    linked->addWidget(valueRow(QStringLiteral("Status"), m_status));
    m_lastUpload = SettingsStyle::label({}, SettingsStyle::Size::body, SettingsStyle::Tint::secondary);
    m_lastUploadRow = valueRow(QStringLiteral("Last upload"), m_lastUpload);
    linked->addWidget(m_lastUploadRow);
    connection->addRow(m_linkedRows);

    m_codeBlock = new QWidget;
    auto* code = new QVBoxLayout(m_codeBlock);
    code->setContentsMargins(0, 0, 0, 0);
    code->setSpacing(4);
    m_code = SettingsStyle::pairingCodeLabel();
    code->addWidget(valueRow(QStringLiteral("Pairing code"), m_code));
    m_expiry = SettingsStyle::label({}, SettingsStyle::Size::caption, SettingsStyle::Tint::secondary, true);
    code->addWidget(m_expiry);
    connection->addRow(m_codeBlock);

    auto* mainRow = new QHBoxLayout;
    mainRow->addStretch(1);
    m_main = new QPushButton;
    m_main->setDefault(true);
    FocusRing::drawOver(m_main, c.appearance);
    connect(m_main, &QPushButton::clicked, this, &IPhoneSyncPage::pressMain);
    mainRow->addWidget(m_main);
    connection->addRow(mainRow);

    m_devicesSection = addSection(QStringLiteral("Paired iPhones"));
    m_noDevices = SettingsStyle::label(QStringLiteral("No iPhones paired yet."), SettingsStyle::Size::body,
                                       SettingsStyle::Tint::secondary);
    m_devicesSection->addRow(m_noDevices);
    m_devicesBox = new QWidget;
    m_devices = new QVBoxLayout(m_devicesBox);
    m_devices->setContentsMargins(0, 0, 0, 0);
    m_devices->setSpacing(8);
    m_devicesSection->addRow(m_devicesBox);

    m_disconnectSection = addSection();
    m_disconnect = new QPushButton(QStringLiteral("Disconnect All"));
    SettingsStyle::tint(m_disconnect, SettingsStyle::Tint::red);
    connect(m_disconnect, &QPushButton::clicked, this, &IPhoneSyncPage::askToDisconnect);
    auto* disconnectRow = new QHBoxLayout;
    disconnectRow->addWidget(m_disconnect);
    disconnectRow->addStretch(1);
    m_disconnectSection->addRow(disconnectRow);
    m_disconnectSection->setFooter(footerText);

    RelaySyncController* relay = c.relaySync;
    m_watch = new PhonePairingWatch(relay, c.clock, [this] { scheduleReload(); }, this);
    reloadOn(relay, &RelaySyncController::statusChanged);
    reloadOn(relay, &RelaySyncController::pairingCodeChanged);
    reloadOn(relay, &RelaySyncController::devicesChanged);
    reloadOn(relay, &RelaySyncController::lastUploadAtChanged);
}

IPhoneSyncPage::~IPhoneSyncPage() = default;

void IPhoneSyncPage::reload() {
    RelaySyncController* relay = context().relaySync;
    if (!relay)
        return;
    const QDateTime now = context().clock->now();
    m_linked = SettingsText::isLinked(*relay->defaults());
    m_notConnected->setVisible(!m_linked);
    m_linkedRows->setVisible(m_linked);
    m_macName->setText(relay->macName());
    m_status->setText(SettingsText::relayStatusText(relay->status()));
    m_lastUploadRow->setVisible(relay->lastUploadAt().has_value());
    m_lastUpload->setText(relay->lastUploadAt() ? SettingsText::shortTime(*relay->lastUploadAt())
                                                : QString());

    const bool codeShown =
        SettingsText::showsPairingCode(relay->pairingCode(), relay->pairingExpiresAt(), now);
    m_codeBlock->setVisible(codeShown);
    m_code->setText(codeShown ? *relay->pairingCode() : QString());
    m_expiry->setText(codeShown
                          ? QStringLiteral("Expires ") + SettingsText::shortTime(*relay->pairingExpiresAt()) +
                                QStringLiteral(". Each code connects one iPhone.")
                          : QString());

    m_main->setText(m_linked ? QStringLiteral("Add iPhone") : QStringLiteral("Create Connection"));
    // A second press while the channel is being made would only queue behind it.
    m_main->setEnabled(relay->status().kind != RelaySyncController::Status::Kind::connecting);

    m_devicesSection->setVisible(m_linked);
    m_noDevices->setVisible(relay->devices().isEmpty());
    QHash<QString, DeviceRow*> rows;
    for (int i = 0; i < m_devices->count(); ++i)
        if (auto* row = dynamic_cast<DeviceRow*>(m_devices->itemAt(i)->widget()))
            rows.insert(row->device.id, row);
    QList<QDateTime> seen;
    QList<DeviceRow*> ordered;
    for (const RelayPhoneDevice& device : relay->devices()) {
        DeviceRow* row = rows.take(device.id);
        if (!row)
            row = new DeviceRow([relay = QPointer<RelaySyncController>(relay)](const RelayPhoneDevice& d) {
                PhonePairingWatch::revoke(relay, d);
            });
        row->display(device, now);
        ordered.append(row);
        seen.append(device.lastSeenAt);
    }
    for (DeviceRow* gone : std::as_const(rows)) {
        m_devices->removeWidget(gone);
        gone->deleteLater();
    }
    for (DeviceRow* row : ordered)
        m_devices->removeWidget(row);
    for (DeviceRow* row : ordered)
        m_devices->addWidget(row);
    m_devicesBox->setVisible(!ordered.isEmpty());

    m_disconnectSection->setVisible(m_linked);
    redrawWhenRelativeTextsChange(m_linked ? seen : QList<QDateTime>{});
    m_watch->watch(codeShown && isVisible() ? relay->pairingExpiresAt() : std::nullopt);
}

void IPhoneSyncPage::showEvent(QShowEvent* event) {
    SettingsPage::showEvent(event);
    // A phone paired elsewhere shows without waiting for the heartbeat.
    if (!event->spontaneous() && context().relaySync &&
        SettingsText::isLinked(*context().relaySync->defaults()))
        m_watch->refreshDevices();
}

void IPhoneSyncPage::hideEvent(QHideEvent* event) {
    SettingsPage::hideEvent(event);
    m_watch->watch(std::nullopt);
}

void IPhoneSyncPage::pressMain() {
    runDetached(pressMainButton(context().relaySync), "linking with the relay");
}

void IPhoneSyncPage::askToDisconnect() {
    if (!m_disconnectDialog)
        m_disconnectDialog = PhonePairingWatch::confirmDisconnectAll(this, context().relaySync);
}

QStringList IPhoneSyncPage::deviceNames() const {
    QStringList names;
    for (int i = 0; i < m_devices->count(); ++i)
        if (auto* row = dynamic_cast<DeviceRow*>(m_devices->itemAt(i)->widget()))
            names.append(row->name->text());
    return names;
}

QList<QPushButton*> IPhoneSyncPage::revokeButtons() const {
    QList<QPushButton*> buttons;
    for (int i = 0; i < m_devices->count(); ++i)
        if (auto* row = dynamic_cast<DeviceRow*>(m_devices->itemAt(i)->widget()))
            buttons.append(row->revoke);
    return buttons;
}

QLabel* IPhoneSyncPage::footer() const {
    return m_disconnectSection->footer();
}

} // namespace tallix
