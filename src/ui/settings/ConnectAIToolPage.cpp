#include "ui/settings/ConnectAIToolPage.h"

#include "core/async/Clock.h"
#include "core/async/Detached.h"
#include "core/relay/RelaySyncController.h"
#include "core/settings/HUDSettings.h"
#include "core/settingspages/AIToolsPageModel.h"
#include "core/settingspages/SettingsText.h"
#include "core/usage/RemoteToolSetupPrompt.h"
#include "core/usage/UsageStore.h"
#include "ui/drawing/FocusRing.h"
#include "ui/hudview/ProgressSpinner.h"
#include "ui/settings/HUDSettingsView.h"
#include "ui/settings/RemoteToolsStatusView.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QShowEvent>
#include <QVBoxLayout>

namespace tallix {

namespace {

QCoro::Task<void> createCode(QPointer<RelaySyncController> relay) {
    if (relay)
        co_await relay->createRemoteToolPairingCode();
}

// One paired tool: its symbol, name and connection line, and Revoke.
class PairedToolRow : public QWidget {
  public:
    explicit PairedToolRow(std::function<void(const RelayRemoteTool&)> revokeAction) {
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(8);
        symbol = new SymbolView(QString(), 18, SettingsStyle::Tint::primary);
        row->addWidget(symbol);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        name = SettingsStyle::label({});
        texts->addWidget(name);
        status = SettingsStyle::label({}, SettingsStyle::Size::caption2, SettingsStyle::Tint::secondary);
        texts->addWidget(status);
        row->addLayout(texts, 1);
        revoke = new QPushButton(QStringLiteral("Revoke"));
        SettingsStyle::tint(revoke, SettingsStyle::Tint::red);
        row->addWidget(revoke);
        connect(revoke, &QPushButton::clicked, this, [this, revokeAction = std::move(revokeAction)] {
            if (revokeAction)
                revokeAction(tool);
        });
    }

    void display(const RelayRemoteTool& shown, const QString& line, bool enabled) {
        tool = shown;
        symbol->setName(shown.symbolName);
        name->setText(shown.name);
        status->setText(line);
        revoke->setEnabled(enabled);
        revoke->setAccessibleName(QStringLiteral("Revoke ") + shown.name);
    }

    RelayRemoteTool tool;
    SymbolView* symbol = nullptr;
    QLabel* name = nullptr;
    QLabel* status = nullptr;
    QPushButton* revoke = nullptr;
};

} // namespace

ConnectAIToolPage::ConnectAIToolPage(HUDSettingsView* view, QWidget* parent) : SettingsPage(view, 0, parent) {
    const SettingsContext& c = context();

    SettingsSection* connection = addSection(QStringLiteral("Connection"));
    m_macName = SettingsStyle::label({}, SettingsStyle::Size::body, SettingsStyle::Tint::secondary);
    connection->addRow(SettingsRows::labelled(QStringLiteral("Computer"), m_macName));
    connection->addRow(SettingsStyle::label(
        QStringLiteral("Create a code, then give it to Codex, Claude Code, or another compatible AI tool."),
        SettingsStyle::Size::body, SettingsStyle::Tint::secondary, true));

    m_codeBlock = new QWidget;
    auto* code = new QVBoxLayout(m_codeBlock);
    code->setContentsMargins(0, 0, 0, 0);
    code->setSpacing(6);
    m_code = SettingsStyle::pairingCodeLabel();
    auto* codeRow = SettingsRows::labelled(QStringLiteral("Pairing code"), m_code);
    code->addLayout(codeRow);
    m_expiry = SettingsStyle::label({}, SettingsStyle::Size::caption, SettingsStyle::Tint::secondary, true);
    code->addWidget(m_expiry);
    auto* buttons = new QHBoxLayout;
    m_copy = new QPushButton;
    connect(m_copy, &QPushButton::clicked, this, &ConnectAIToolPage::copyInstructions);
    buttons->addWidget(m_copy);
    buttons->addStretch(1);
    m_newCode = new QPushButton(QStringLiteral("Create New Code"));
    connect(m_newCode, &QPushButton::clicked, this, &ConnectAIToolPage::createCode);
    buttons->addWidget(m_newCode);
    code->addLayout(buttons);
    connection->addRow(m_codeBlock);

    m_createRow = new QWidget;
    auto* create = new QHBoxLayout(m_createRow);
    create->setContentsMargins(0, 0, 0, 0);
    create->setSpacing(8);
    create->addStretch(1);
    m_createSpinner = new ProgressSpinner(14, c.appearance, c.clock);
    create->addWidget(m_createSpinner);
    m_create = new QPushButton;
    m_create->setDefault(true);
    FocusRing::drawOver(m_create, c.appearance);
    connect(m_create, &QPushButton::clicked, this, &ConnectAIToolPage::createCode);
    create->addWidget(m_create);
    connection->addRow(m_createRow);

    m_failure = SettingsStyle::label({}, SettingsStyle::Size::caption, SettingsStyle::Tint::red, true);
    connection->addRow(m_failure);

    // The footer with its lock symbol.
    auto* footer = new QHBoxLayout;
    footer->setSpacing(6);
    footer->addWidget(new SymbolView(QStringLiteral("lock.shield"), 12, SettingsStyle::Tint::secondary), 0,
                      Qt::AlignTop);
    footer->addWidget(
        SettingsStyle::label(QStringLiteral("Only normalized remaining percentages and reset times are "
                                            "accepted. Provider credentials stay with the paired tool."),
                             SettingsStyle::Size::caption, SettingsStyle::Tint::secondary, true),
        1);
    static_cast<QVBoxLayout*>(connection->layout())->addLayout(footer);

    m_pairedSection = addSection(QStringLiteral("Paired AI Tools"));
    m_status = new RemoteToolsStatusView([view] { view->retryRemoteTools(); },
                                         [view] { view->reconnectRemoteTools(); }, c.appearance, c.clock);
    m_pairedSection->addRow(m_status);
    m_toolsBox = new QWidget;
    m_tools = new QVBoxLayout(m_toolsBox);
    m_tools->setContentsMargins(0, 0, 0, 0);
    m_tools->setSpacing(8);
    m_pairedSection->addRow(m_toolsBox);

    RelaySyncController* relay = c.relaySync;
    reloadOn(relay, &RelaySyncController::remotePairingCodeChanged);
    reloadOn(relay, &RelaySyncController::remoteToolActionStateChanged);
    reloadOn(relay, &RelaySyncController::remoteToolsStateChanged);
    reloadOn(relay, &RelaySyncController::remoteToolsChanged);
    reloadOn(relay, &RelaySyncController::canReconnectRemoteToolsChanged);
    reloadOn(relay, &RelaySyncController::statusChanged);
}

ConnectAIToolPage::~ConnectAIToolPage() = default;

void ConnectAIToolPage::reload() {
    RelaySyncController* relay = context().relaySync;
    if (!relay)
        return;
    const SettingsViewState& state = view()->state();
    const QDateTime now = context().clock->now();
    m_macName->setText(relay->macName());
    const auto action = relay->remoteToolActionState();
    const bool busy = action.kind == RelaySyncController::RemoteToolActionState::Kind::connecting;

    const bool codeShown =
        SettingsText::showsPairingCode(relay->remotePairingCode(), relay->remotePairingExpiresAt(), now);
    m_codeBlock->setVisible(codeShown);
    m_createRow->setVisible(!codeShown);
    m_code->setText(codeShown ? *relay->remotePairingCode() : QString());
    m_expiry->setText(codeShown ? QStringLiteral("Expires ") +
                                      SettingsText::shortTime(*relay->remotePairingExpiresAt()) +
                                      QStringLiteral(". Each code connects one AI tool.")
                                : QString());
    m_copy->setText(state.remotePromptCopied ? QStringLiteral("Instructions Copied")
                                             : QStringLiteral("Copy Connection Instructions"));
    m_copy->setIcon(SettingsStyle::symbolIcon(
        state.remotePromptCopied ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("doc.on.doc"),
        SettingsStyle::Tint::primary, 12));
    m_newCode->setEnabled(!busy);
    m_create->setEnabled(!busy);
    m_create->setText(busy ? QStringLiteral("Creating…") : QStringLiteral("Create Pairing Code"));
    m_createSpinner->setVisible(busy);
    const bool failed = action.kind == RelaySyncController::RemoteToolActionState::Kind::failed;
    m_failure->setVisible(failed);
    m_failure->setText(failed ? action.message : QString());

    const bool paired = SettingsText::isLinked(*relay->defaults()) || !relay->remoteTools().isEmpty();
    m_pairedSection->setVisible(paired);
    // The status block's wording also counts the tools known only from saved limits.
    AIToolsPageInputs inputs;
    if (context().settings)
        inputs.toolOrder = context().settings->toolOrder();
    if (context().store)
        inputs.snapshots = AIToolsPageModel::snapshots(context().store->state());
    inputs.remoteTools = relay->remoteTools();
    inputs.remoteToolsState = relay->remoteToolsState();
    const AIToolsPageModel model(inputs);
    m_status->display(model.remoteToolsStatus(), view()->remoteToolsButtons());
    // The relay's own order, not the user's tool order.
    while (m_tools->count() > relay->remoteTools().size()) {
        QWidget* extra = m_tools->itemAt(m_tools->count() - 1)->widget();
        m_tools->removeWidget(extra);
        extra->deleteLater();
    }
    QList<QDateTime> uploads;
    const QPointer<HUDSettingsView> settingsView(view());
    for (qsizetype i = 0; i < relay->remoteTools().size(); ++i) {
        const RelayRemoteTool& tool = relay->remoteTools()[i];
        auto* row =
            i < m_tools->count() ? static_cast<PairedToolRow*>(m_tools->itemAt(int(i))->widget()) : nullptr;
        if (!row) {
            row = new PairedToolRow([settingsView](const RelayRemoteTool& t) {
                if (settingsView)
                    settingsView->revokeRemoteTool(t);
            });
            m_tools->addWidget(row);
        }
        row->display(tool, AIToolsPageModel::connectionStatus(tool, relay->remoteToolsState(), now), !busy);
        if (tool.lastUploadAt &&
            relay->remoteToolsState().kind == RelaySyncController::RemoteToolsState::Kind::loaded)
            uploads.append(*tool.lastUploadAt);
    }
    m_toolsBox->setVisible(!relay->remoteTools().isEmpty());
    redrawWhenRelativeTextsChange(uploads);

    // The code leaves the page at its expiry, not at the next redraw.
    if (!codeShown || !isVisible()) {
        m_expiryTimer.reset();
    } else if (!m_expiryTimer || !m_expiryTimer->isActive() ||
               m_expiryTimerAt != *relay->remotePairingExpiresAt()) {
        m_expiryTimerAt = *relay->remotePairingExpiresAt();
        const auto wait = std::chrono::milliseconds(std::max<qint64>(1, now.msecsTo(m_expiryTimerAt) + 1));
        m_expiryTimer = context().clock->startTimer(wait, false, this, [this] { scheduleReload(); });
    }
}

void ConnectAIToolPage::copyInstructions() {
    RelaySyncController* relay = context().relaySync;
    if (!relay)
        return;
    const QDateTime now = context().clock->now();
    if (!SettingsText::showsPairingCode(relay->remotePairingCode(), relay->remotePairingExpiresAt(), now))
        return;
    const std::optional<QString> prompt = RemoteToolSetupPrompt::text(*relay->remotePairingCode());
    bool copied = false;
    if (prompt) {
        QClipboard* clipboard = QGuiApplication::clipboard();
        clipboard->clear();
        clipboard->setText(*prompt);
        copied = clipboard->text() == *prompt;
    }
    view()->updateState([copied](SettingsViewState& state) { state.remotePromptCopied = copied; });
}

void ConnectAIToolPage::createCode() {
    view()->updateState([](SettingsViewState& state) { state.remotePromptCopied = false; });
    runDetached(tallix::createCode(context().relaySync), "creating a tool pairing code");
}

QStringList ConnectAIToolPage::toolNames() const {
    QStringList names;
    for (int i = 0; i < m_tools->count(); ++i)
        if (auto* row = static_cast<PairedToolRow*>(m_tools->itemAt(i)->widget()))
            names.append(row->name->text());
    return names;
}

QList<QPushButton*> ConnectAIToolPage::revokeButtons() const {
    QList<QPushButton*> buttons;
    for (int i = 0; i < m_tools->count(); ++i)
        if (auto* row = static_cast<PairedToolRow*>(m_tools->itemAt(i)->widget()))
            buttons.append(row->revoke);
    return buttons;
}

void ConnectAIToolPage::showEvent(QShowEvent* event) {
    SettingsPage::showEvent(event);
    if (!event->spontaneous())
        view()->refreshRemoteTools();
}

void ConnectAIToolPage::hideEvent(QHideEvent* event) {
    SettingsPage::hideEvent(event);
    m_expiryTimer.reset();
}

} // namespace tallix
