#include "ui/settings/RemoteToolsStatusView.h"

#include "ui/hudview/ProgressSpinner.h"
#include "ui/settings/SettingsStyle.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace tallix {

RemoteToolsStatusView::RemoteToolsStatusView(std::function<void()> retry, std::function<void()> reconnect,
                                             AppearanceSource* appearance, std::shared_ptr<Clock> clock,
                                             QWidget* parent)
    : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);

    m_line = new QWidget;
    auto* line = new QHBoxLayout(m_line);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(8);
    m_spinner = new ProgressSpinner(14, appearance, std::move(clock));
    line->addWidget(m_spinner);
    m_lineText = SettingsStyle::label({}, SettingsStyle::Size::body, SettingsStyle::Tint::secondary, true);
    line->addWidget(m_lineText, 1);
    layout->addWidget(m_line);

    m_panel = new QWidget;
    auto* panel = new QHBoxLayout(m_panel);
    panel->setContentsMargins(0, 0, 0, 0);
    panel->setSpacing(12);
    auto* column = new QVBoxLayout;
    column->setSpacing(4);
    auto* titleRow = new QHBoxLayout;
    titleRow->setSpacing(6);
    titleRow->addWidget(
        new SymbolView(QStringLiteral("exclamationmark.triangle"), 14, SettingsStyle::Tint::red));
    m_title = SettingsStyle::label({}, SettingsStyle::Size::body, SettingsStyle::Tint::red, true);
    titleRow->addWidget(m_title, 1);
    column->addLayout(titleRow);
    m_text = SettingsStyle::label({}, SettingsStyle::Size::caption, SettingsStyle::Tint::secondary, true);
    column->addWidget(m_text);
    m_note = SettingsStyle::label(RemoteToolsStatusBlock::savedNote, SettingsStyle::Size::caption,
                                  SettingsStyle::Tint::secondary, true);
    column->addWidget(m_note);
    panel->addLayout(column, 1);
    panel->addSpacing(8);
    m_retry = new QPushButton;
    m_retry->setAccessibleName(QStringLiteral("Retry loading remote AI tools"));
    m_retry->setAccessibleDescription(QStringLiteral("Checks the paired tools and refreshes their limits"));
    connect(m_retry, &QPushButton::clicked, this, [retry = std::move(retry)] {
        if (retry)
            retry();
    });
    panel->addWidget(m_retry, 0, Qt::AlignTop);
    m_reconnect = new QPushButton;
    m_reconnect->setAccessibleName(QStringLiteral("Reconnect this computer to the sync service"));
    m_reconnect->setAccessibleDescription(
        QStringLiteral("Creates a new connection. Pair your iPhones and AI tools again."));
    connect(m_reconnect, &QPushButton::clicked, this, [reconnect = std::move(reconnect)] {
        if (reconnect)
            reconnect();
    });
    panel->addWidget(m_reconnect, 0, Qt::AlignTop);
    layout->addWidget(m_panel);
}

void RemoteToolsStatusView::display(const RemoteToolsStatusBlock& block, const Buttons& buttons) {
    using Kind = RemoteToolsStatusBlock::Kind;
    setVisible(block.kind != Kind::none);
    const bool isLine = block.kind == Kind::text || block.kind == Kind::progress;
    m_line->setVisible(isLine);
    m_spinner->setVisible(block.kind == Kind::progress);
    m_lineText->setText(block.text);
    m_line->setAccessibleName(block.text);

    const bool isPanel = block.kind == Kind::reconnect || block.kind == Kind::failure;
    m_panel->setVisible(isPanel);
    m_title->setText(block.title);
    m_text->setText(block.text);
    m_note->setVisible(block.kind == Kind::failure && block.showsSavedNote);
    m_retry->setVisible(block.kind == Kind::failure);
    m_retry->setText(buttons.isRetrying ? QStringLiteral("Retrying…") : QStringLiteral("Retry"));
    m_retry->setEnabled(buttons.canRetry);
    m_reconnect->setVisible(block.kind == Kind::reconnect);
    m_reconnect->setText(buttons.isReconnecting ? QStringLiteral("Reconnecting…")
                                                : QStringLiteral("Reconnect"));
    m_reconnect->setEnabled(buttons.canReconnect);
}

QStringList RemoteToolsStatusView::texts() const {
    QStringList list;
    if (isHidden())
        return list;
    if (!m_line->isHidden())
        list << m_lineText->text();
    if (!m_panel->isHidden()) {
        list << m_title->text() << m_text->text();
        if (!m_note->isHidden())
            list << m_note->text();
    }
    return list;
}

} // namespace tallix
