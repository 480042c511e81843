#include "ui/settings/LegacyHUDSettingsRootView.h"

#include "core/async/AppError.h"
#include "core/async/Clock.h"
#include "core/async/Detached.h"
#include "core/relay/RelaySyncController.h"
#include "core/settings/HUDSettings.h"
#include "core/settingspages/AIToolsPageModel.h"
#include "core/settingspages/FeedbackForm.h"
#include "core/settingspages/SettingsText.h"
#include "core/update/UpdateController.h"
#include "core/usage/UsageStore.h"
#include "platform/LaunchAtLoginController.h"
#include "ui/drawing/ScrollingPage.h"
#include "ui/settings/PhonePairingWatch.h"
#include "ui/settings/SettingsSaveNotice.h"
#include "ui/settings/SettingsStyle.h"

#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QSlider>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace tallix {

namespace {

constexpr int sliderScale = 1000;

QLabel* sectionTitle(const QString& text) {
    auto* label = SettingsStyle::label(text);
    label->setFont(SettingsStyle::font(SettingsStyle::Size::body, QFont::DemiBold));
    return label;
}

QFrame* divider() {
    auto* line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

QHBoxLayout* legacySliderRow(QLabel* title, QSlider* slider) {
    auto* row = new QHBoxLayout;
    row->addWidget(title);
    row->addWidget(slider, 1);
    slider->setAccessibleName(title->text());
    return row;
}

QSlider* slider(double low, double high) {
    auto* s = new QSlider(Qt::Horizontal);
    s->setRange(static_cast<int>(std::lround(low * sliderScale)),
                static_cast<int>(std::lround(high * sliderScale)));
    s->setSingleStep(sliderScale / 100);
    s->setPageStep(sliderScale / 10);
    return s;
}

template <class Call> QCoro::Task<void> call(QPointer<RelaySyncController> relay, Call method) {
    if (relay)
        co_await ((*relay).*method)();
}

QCoro::Task<void> requestRefresh(QPointer<UsageStore> store) {
    if (store)
        co_await store->requestRefresh();
}

QCoro::Task<void> pressUpdate(QPointer<UpdateController> update) {
    if (!update)
        co_return;
    if (update->canInstallUpdate())
        co_await update->installAvailableUpdate();
    else
        co_await update->checkForUpdates();
}

// A paired iPhone: its name and Revoke.
class LegacyDeviceRow : public QWidget {
  public:
    explicit LegacyDeviceRow(QPointer<RelaySyncController> relay) {
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(0, 0, 0, 0);
        name = SettingsStyle::label({});
        row->addWidget(name, 1);
        auto* revokeButton = new QPushButton(QStringLiteral("Revoke"));
        row->addWidget(revokeButton);
        connect(revokeButton, &QPushButton::clicked, this,
                [this, relay] { PhonePairingWatch::revoke(relay, device); });
    }
    RelayPhoneDevice device;
    QLabel* name = nullptr;
};

} // namespace

LegacyHUDSettingsRootView::LegacyHUDSettingsRootView(SettingsContext context, QWidget* parent)
    : QWidget(parent), m_context(context.withDefaults()) {
    setObjectName(QStringLiteral("Tallix.legacySettings"));
    setFixedSize(frameSize);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    ScrollingPage::install(scroll);
    outer->addWidget(scroll);
    auto* page = new QWidget;
    auto* stack = new QVBoxLayout(page);
    stack->setContentsMargins(24, 24, 24, 24);
    stack->setSpacing(22);
    scroll->setWidget(page);

    m_saveNotice = new SettingsSaveNotice(m_context.settings);
    stack->addWidget(m_saveNotice);
    stack->addWidget(sectionTitle(QStringLiteral("Floating panel")));
    m_opacity = slider(0.1, 1.0);
    connect(m_opacity, &QSlider::valueChanged, this, [this](int value) {
        if (m_context.settings)
            m_context.settings->setOpacity(static_cast<double>(value) / sliderScale);
        m_saveNotice->afterChange();
    });
    m_scale = slider(0.75, 1.5);
    connect(m_scale, &QSlider::valueChanged, this, [this](int value) {
        if (m_context.settings)
            m_context.settings->setScale(static_cast<double>(value) / sliderScale);
        m_saveNotice->afterChange();
    });
    // Both labels as wide as the wider one, so the two sliders start at the same x.
    QLabel* opacityTitle = SettingsStyle::label(QStringLiteral("Opacity"));
    QLabel* scaleTitle = SettingsStyle::label(QStringLiteral("Scale"));
    const int titleWidth = std::max(opacityTitle->sizeHint().width(), scaleTitle->sizeHint().width());
    opacityTitle->setFixedWidth(titleWidth);
    scaleTitle->setFixedWidth(titleWidth);
    stack->addLayout(legacySliderRow(opacityTitle, m_opacity));
    stack->addLayout(legacySliderRow(scaleTitle, m_scale));
    stack->addWidget(divider());

    stack->addWidget(sectionTitle(QStringLiteral("Usage display")));
    m_resetCredits = new SettingsCheckBox(QStringLiteral("Show reset credits"));
    connect(m_resetCredits, &QCheckBox::toggled, this, [this](bool on) {
        if (m_context.settings)
            m_context.settings->setShowsResetCredits(on);
        m_saveNotice->afterChange();
    });
    stack->addWidget(m_resetCredits);
    stack->addWidget(divider());

    stack->addWidget(sectionTitle(QStringLiteral("Startup")));
    m_launchAtLogin = new SettingsCheckBox(QStringLiteral("Open Tallix at login"));
    connect(m_launchAtLogin, &QCheckBox::toggled, this, [this](bool on) {
        if (m_context.launchAtLogin)
            m_context.launchAtLogin->setEnabled(on);
    });
    stack->addWidget(m_launchAtLogin);
    stack->addWidget(divider());

    stack->addWidget(sectionTitle(QStringLiteral("iPhone & Apple Watch Sync")));
    const QPointer<RelaySyncController> relay(m_context.relaySync);
    m_connected = new QWidget;
    auto* connected = new QVBoxLayout(m_connected);
    connected->setContentsMargins(0, 0, 0, 0);
    connected->setSpacing(12);
    m_connectedAs = SettingsStyle::label({});
    connected->addWidget(m_connectedAs);
    m_codeBlock = new QWidget;
    auto* code = new QVBoxLayout(m_codeBlock);
    code->setContentsMargins(0, 0, 0, 0);
    m_code = SettingsStyle::pairingCodeLabel();
    m_code->setTextInteractionFlags(Qt::TextSelectableByMouse);
    code->addWidget(m_code);
    m_expiry = SettingsStyle::label({}, SettingsStyle::Size::caption, SettingsStyle::Tint::secondary);
    code->addWidget(m_expiry);
    connected->addWidget(m_codeBlock);
    m_addIPhone = new QPushButton(QStringLiteral("Add iPhone"));
    connect(m_addIPhone, &QPushButton::clicked, this, [relay] {
        runDetached(call(relay, &RelaySyncController::createPairingCode), "creating a pairing code");
    });
    connected->addWidget(m_addIPhone, 0, Qt::AlignLeft);
    auto* devices = new QWidget;
    m_devices = new QVBoxLayout(devices);
    m_devices->setContentsMargins(0, 0, 0, 0);
    connected->addWidget(devices);
    m_disconnect = new QPushButton(QStringLiteral("Disconnect All"));
    connect(m_disconnect, &QPushButton::clicked, this, &LegacyHUDSettingsRootView::askToDisconnect);
    connected->addWidget(m_disconnect, 0, Qt::AlignLeft);
    stack->addWidget(m_connected);
    m_disconnected = new QWidget;
    auto* disconnected = new QVBoxLayout(m_disconnected);
    disconnected->setContentsMargins(0, 0, 0, 0);
    disconnected->setSpacing(12);
    m_notConnected =
        SettingsStyle::label(QStringLiteral("Create a one-time code, then enter it in Tallix on iPhone."),
                             SettingsStyle::Size::caption, SettingsStyle::Tint::secondary, true);
    disconnected->addWidget(m_notConnected);
    m_createConnection = new QPushButton(QStringLiteral("Create Connection"));
    connect(m_createConnection, &QPushButton::clicked, this, [relay] {
        runDetached(call(relay, &RelaySyncController::createChannel), "linking with the relay");
    });
    disconnected->addWidget(m_createConnection, 0, Qt::AlignLeft);
    stack->addWidget(m_disconnected);
    stack->addWidget(divider());

    stack->addWidget(sectionTitle(QStringLiteral("Software Update")));
    m_version = SettingsStyle::label({}, SettingsStyle::Size::caption, SettingsStyle::Tint::secondary);
    stack->addWidget(m_version);
    m_updateStatus =
        SettingsStyle::label({}, SettingsStyle::Size::caption, SettingsStyle::Tint::primary, true);
    stack->addWidget(m_updateStatus);
    auto* whatsNew = new QPushButton(QStringLiteral("What’s New"));
    connect(whatsNew, &QPushButton::clicked, this, [this] {
        if (m_context.showWhatsNew)
            m_context.showWhatsNew();
    });
    stack->addWidget(whatsNew, 0, Qt::AlignLeft);
    m_update = new QPushButton;
    connect(m_update, &QPushButton::clicked, this,
            [this] { runDetached(pressUpdate(m_context.updateController), "updating Tallix"); });
    stack->addWidget(m_update, 0, Qt::AlignLeft);
    stack->addWidget(divider());

    stack->addWidget(sectionTitle(QStringLiteral("Send Feedback")));
    m_editor = new QPlainTextEdit;
    m_editor->setFixedHeight(80);
    m_editor->setAccessibleName(QStringLiteral("Send Feedback"));
    m_editor->setTabChangesFocus(true);
    connect(m_editor, &QPlainTextEdit::textChanged, this, &LegacyHUDSettingsRootView::scheduleReload);
    stack->addWidget(m_editor);
    stack->addWidget(SettingsStyle::label(
        QStringLiteral("Your message is sent with basic system and app details. No account is required."),
        SettingsStyle::Size::caption, SettingsStyle::Tint::secondary, true));
    m_feedbackStatus =
        SettingsStyle::label({}, SettingsStyle::Size::caption, SettingsStyle::Tint::green, true);
    stack->addWidget(m_feedbackStatus);
    m_send = new QPushButton;
    connect(m_send, &QPushButton::clicked, this, &LegacyHUDSettingsRootView::submitFeedback);
    stack->addWidget(m_send, 0, Qt::AlignLeft);
    stack->addWidget(divider());

    stack->addWidget(sectionTitle(QStringLiteral("Visible limits")));
    auto* limits = new QWidget;
    m_limits = new QVBoxLayout(limits);
    m_limits->setContentsMargins(0, 0, 0, 0);
    stack->addWidget(limits);
    m_noLimits = SettingsStyle::label(QStringLiteral("No usage limits available."), SettingsStyle::Size::body,
                                      SettingsStyle::Tint::secondary);
    stack->addWidget(m_noLimits);
    auto* refresh = new QPushButton(QStringLiteral("Refresh usage"));
    connect(refresh, &QPushButton::clicked, this,
            [this] { runDetached(requestRefresh(m_context.store), "refreshing usage"); });
    stack->addWidget(refresh, 0, Qt::AlignLeft);
    stack->addStretch(1);
    auto* quit = new QPushButton(QStringLiteral("Quit Tallix"));
    connect(quit, &QPushButton::clicked, this, [this] { m_context.quit(); });
    stack->addWidget(quit, 0, Qt::AlignLeft);

    m_watch = new PhonePairingWatch(m_context.relaySync, m_context.clock, [this] { scheduleReload(); }, this);
    const auto redraw = [this] { scheduleReload(); };
    if (m_context.settings)
        connect(m_context.settings, &HUDSettings::changed, this, redraw);
    if (m_context.store)
        connect(m_context.store, &UsageStore::stateChanged, this, redraw);
    if (m_context.launchAtLogin)
        connect(m_context.launchAtLogin, &LaunchAtLoginController::isEnabledChanged, this, redraw);
    if (m_context.updateController)
        connect(m_context.updateController, &UpdateController::statusChanged, this, redraw);
    if (m_context.relaySync) {
        connect(m_context.relaySync, &RelaySyncController::statusChanged, this, redraw);
        connect(m_context.relaySync, &RelaySyncController::pairingCodeChanged, this, redraw);
        connect(m_context.relaySync, &RelaySyncController::devicesChanged, this, redraw);
    }
    if (m_context.appearance)
        connect(m_context.appearance, &AppearanceSource::changed, this,
                [this] { SettingsStyle::retint(this); });
    reload();
}

LegacyHUDSettingsRootView::~LegacyHUDSettingsRootView() = default;

void LegacyHUDSettingsRootView::scheduleReload() {
    if (m_reloadScheduled)
        return;
    m_reloadScheduled = true;
    QTimer::singleShot(0, this, [this] {
        m_reloadScheduled = false;
        reload();
    });
}

void LegacyHUDSettingsRootView::reload() {
    const QDateTime now = m_context.clock->now();
    if (HUDSettings* settings = m_context.settings) {
        const QSignalBlocker opacity(m_opacity);
        m_opacity->setValue(static_cast<int>(std::lround(settings->opacity() * sliderScale)));
        const QSignalBlocker scale(m_scale);
        m_scale->setValue(static_cast<int>(std::lround(settings->scale() * sliderScale)));
        const QSignalBlocker credits(m_resetCredits);
        m_resetCredits->setChecked(settings->showsResetCredits());
    }
    if (m_context.launchAtLogin) {
        const QSignalBlocker login(m_launchAtLogin);
        m_launchAtLogin->setChecked(m_context.launchAtLogin->isEnabled());
    }

    if (RelaySyncController* relay = m_context.relaySync) {
        const bool linked = SettingsText::isLinked(*relay->defaults());
        m_connected->setVisible(linked);
        m_disconnected->setVisible(!linked);
        m_connectedAs->setText(QStringLiteral("Connected as ") + relay->macName());
        const bool codeShown =
            SettingsText::showsPairingCode(relay->pairingCode(), relay->pairingExpiresAt(), now);
        m_codeBlock->setVisible(codeShown);
        m_code->setText(codeShown ? *relay->pairingCode() : QString());
        m_expiry->setText(codeShown
                              ? QStringLiteral("Code expires ") +
                                    SettingsText::shortTime(*relay->pairingExpiresAt()) + QLatin1Char('.')
                              : QString());
        const bool connecting = relay->status().kind == RelaySyncController::Status::Kind::connecting;
        m_addIPhone->setEnabled(!connecting);
        m_createConnection->setEnabled(!connecting);
        reloadDevices(now);
        m_watch->watch(codeShown && isVisible() ? relay->pairingExpiresAt() : std::nullopt);
    }

    if (UpdateController* update = m_context.updateController) {
        m_version->setText(QStringLiteral("Current version ") + update->currentVersionText());
        m_updateStatus->setText(update->statusText());
        m_update->setText(SettingsStyle::buttonText(update->status().primaryButtonTitle()));
        m_update->setEnabled(SettingsText::isUpdateButtonEnabled(update->status()));
    }

    const bool hasText = !m_editor->toPlainText().trimmed().isEmpty();
    m_send->setText(m_isSendingFeedback ? QStringLiteral("Sending…") : QStringLiteral("Send Feedback"));
    m_send->setEnabled(hasText && !m_isSendingFeedback);
    m_feedbackStatus->setVisible(m_feedbackStatusMessage.has_value());
    m_feedbackStatus->setText(m_feedbackStatusMessage.value_or(QString()));
    SettingsStyle::tint(m_feedbackStatus, m_feedbackStatusMessage == FeedbackForm::sentText
                                              ? SettingsStyle::Tint::green
                                              : SettingsStyle::Tint::red);
    reloadLimits();
}

void LegacyHUDSettingsRootView::reloadDevices(const QDateTime&) {
    RelaySyncController* relay = m_context.relaySync;
    QHash<QString, LegacyDeviceRow*> rows;
    for (int i = 0; i < m_devices->count(); ++i)
        if (auto* row = dynamic_cast<LegacyDeviceRow*>(m_devices->itemAt(i)->widget()))
            rows.insert(row->device.id, row);
    QList<LegacyDeviceRow*> ordered;
    for (const RelayPhoneDevice& device : relay->devices()) {
        LegacyDeviceRow* row = rows.take(device.id);
        if (!row)
            row = new LegacyDeviceRow(relay);
        row->device = device;
        row->name->setText(device.name);
        ordered.append(row);
    }
    for (LegacyDeviceRow* gone : std::as_const(rows)) {
        m_devices->removeWidget(gone);
        gone->deleteLater();
    }
    for (LegacyDeviceRow* row : ordered)
        m_devices->removeWidget(row);
    for (LegacyDeviceRow* row : ordered)
        m_devices->addWidget(row);
}

void LegacyHUDSettingsRootView::reloadLimits() {
    // Every limit in the usage state's own order, hidden ones included.
    const QList<QuotaSnapshot> snapshots =
        m_context.store ? AIToolsPageModel::snapshots(m_context.store->state()) : QList<QuotaSnapshot>();
    const QSet<QString> hidden = m_context.settings ? m_context.settings->hiddenBucketIDs() : QSet<QString>();
    QHash<QString, QCheckBox*> kept;
    QList<QCheckBox*> ordered;
    for (const QuotaSnapshot& snapshot : snapshots) {
        if (kept.contains(snapshot.id))
            continue;
        QCheckBox* toggle = m_limitToggles.take(snapshot.id);
        if (!toggle) {
            toggle = new SettingsCheckBox;
            connect(toggle, &QCheckBox::toggled, this, [this, id = snapshot.id](bool shown) {
                if (!m_context.settings)
                    return;
                QSet<QString> hiddenIDs = m_context.settings->hiddenBucketIDs();
                if (shown)
                    hiddenIDs.remove(id);
                else
                    hiddenIDs.insert(id);
                m_context.settings->setHiddenBucketIDs(hiddenIDs);
                m_saveNotice->afterChange();
            });
        }
        toggle->setText(SettingsStyle::buttonText(snapshot.displayName));
        toggle->setAccessibleName(snapshot.displayName);
        const QSignalBlocker block(toggle);
        toggle->setChecked(!hidden.contains(snapshot.id));
        kept.insert(snapshot.id, toggle);
        ordered.append(toggle);
    }
    for (QCheckBox* gone : std::as_const(m_limitToggles)) {
        m_limits->removeWidget(gone);
        gone->deleteLater();
    }
    m_limitToggles = kept;
    for (QCheckBox* toggle : ordered)
        m_limits->removeWidget(toggle);
    for (QCheckBox* toggle : ordered)
        m_limits->addWidget(toggle);
    m_noLimits->setVisible(ordered.isEmpty());
}

void LegacyHUDSettingsRootView::submitFeedback() {
    if (m_isSendingFeedback || m_editor->toPlainText().trimmed().isEmpty())
        return;
    const FeedbackSubmission submission = FeedbackSubmission::make(
        {m_editor->toPlainText()}, m_context.clock->now(), m_context.feedbackEnvironment());
    m_isSendingFeedback = true;
    m_feedbackStatusMessage.reset();
    reload();
    runDetached(sendFeedback(this, m_context.submitFeedback, submission), "sending feedback");
}

QCoro::Task<void> LegacyHUDSettingsRootView::sendFeedback(
    QPointer<LegacyHUDSettingsRootView> self,
    std::function<QCoro::Task<FeedbackReceipt>(FeedbackSubmission)> submit, FeedbackSubmission message) {
    std::optional<QString> failure;
    try {
        co_await submit(std::move(message));
    } catch (const AppError& error) {
        failure = error.message();
    } catch (...) {
        failure = QStringLiteral("Feedback could not be sent.");
    }
    if (!self)
        co_return;
    if (!failure)
        self->m_editor->clear();
    self->m_feedbackStatusMessage = failure.value_or(FeedbackForm::sentText);
    self->m_isSendingFeedback = false;
    self->reload();
}

void LegacyHUDSettingsRootView::askToDisconnect() {
    if (!m_disconnectDialog)
        m_disconnectDialog = PhonePairingWatch::confirmDisconnectAll(this, m_context.relaySync);
}

QStringList LegacyHUDSettingsRootView::deviceNames() const {
    QStringList names;
    for (int i = 0; i < m_devices->count(); ++i)
        if (auto* row = dynamic_cast<LegacyDeviceRow*>(m_devices->itemAt(i)->widget()))
            names.append(row->name->text());
    return names;
}

QList<QCheckBox*> LegacyHUDSettingsRootView::limitToggles() const {
    QList<QCheckBox*> toggles;
    for (int i = 0; i < m_limits->count(); ++i)
        if (auto* toggle = qobject_cast<QCheckBox*>(m_limits->itemAt(i)->widget()))
            toggles.append(toggle);
    return toggles;
}

void LegacyHUDSettingsRootView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!event->spontaneous() && m_context.relaySync &&
        SettingsText::isLinked(*m_context.relaySync->defaults()))
        m_watch->refreshDevices();
    scheduleReload();
}

void LegacyHUDSettingsRootView::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    m_watch->watch(std::nullopt);
}

} // namespace tallix
