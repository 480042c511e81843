#include "ui/settings/ToolRows.h"

#include "core/settingspages/AIToolsPageModel.h"
#include "ui/drawing/FocusRing.h"
#include "ui/drawing/PlainToolTip.h"
#include "ui/icons/AIToolIcon.h"
#include "ui/settings/SettingsStyle.h"

#include <QCheckBox>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace tallix {

namespace {

// The tag column of a limit's row, at the default font.
constexpr int usageTagWidth = 72;

QToolButton* symbolButton(const QString& symbol) {
    auto* button = new QToolButton;
    button->setAutoRaise(true);
    button->setIcon(SettingsStyle::symbolIcon(symbol, SettingsStyle::Tint::secondary, 12));
    button->setIconSize(QSize(12, 12));
    // The style shows no focus on a raised-on-hover button.
    FocusRing::drawOver(button, nullptr, 4, 0);
    return button;
}

// The rail toggle of a tool row; its label is hidden, its name says what it does.
QCheckBox* railToggle() {
    auto* toggle = new SettingsCheckBox;
    toggle->setFocusPolicy(Qt::StrongFocus);
    return toggle;
}

void showToggle(QCheckBox* toggle, const QString& name, bool shown) {
    const QSignalBlocker block(toggle);
    toggle->setChecked(shown);
    const QString help = QStringLiteral("Show ") + name + QStringLiteral(" in the rail");
    toggle->setAccessibleName(help);
    PlainToolTip::set(toggle, help);
}

// The limit count ("3 limits") and a chevron pointing up while expanded.
QToolButton* limitCountButton() {
    auto* button = new QToolButton;
    button->setAutoRaise(true);
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    button->setLayoutDirection(Qt::RightToLeft); // the chevron after the count
    button->setIconSize(QSize(9, 9));
    button->setFont(SettingsStyle::font(SettingsStyle::Size::caption2));
    SettingsStyle::tint(button, SettingsStyle::Tint::secondary);
    FocusRing::drawOver(button, nullptr, 4, 0);
    return button;
}

void showLimitCount(QToolButton* button, const QString& name, const ToolRowData& data) {
    button->setVisible(!data.limits.isEmpty());
    button->setText(AIToolsPageModel::limitsCountText(data.limits.size()));
    button->setIcon(SettingsStyle::symbolIcon(data.expanded ? QStringLiteral("chevron.up")
                                                            : QStringLiteral("chevron.down"),
                                              SettingsStyle::Tint::secondary, 9));
    button->setAccessibleName((data.expanded ? QStringLiteral("Hide ") : QStringLiteral("Show ")) + name +
                              QStringLiteral(" limits"));
}

} // namespace

UsageTypeRow::UsageTypeRow(const LimitRowActions& actions, QWidget* parent) : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(9);
    m_tag = SettingsStyle::label({}, SettingsStyle::Size::caption2, SettingsStyle::Tint::secondary);
    m_tag->setFont(SettingsStyle::font(SettingsStyle::Size::caption2, QFont::Bold));
    m_tag->setFixedWidth(usageTagWidth);
    m_tag->setAlignment(Qt::AlignCenter);
    row->addWidget(m_tag);
    m_toggle = new SettingsCheckBox;
    row->addWidget(m_toggle);
    row->addStretch(1);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(4);
    m_up = symbolButton(QStringLiteral("chevron.up"));
    m_down = symbolButton(QStringLiteral("chevron.down"));
    buttons->addWidget(m_up);
    buttons->addWidget(m_down);
    row->addLayout(buttons);

    connect(m_toggle, &QCheckBox::toggled, this, [this, setShown = actions.setShown](bool on) {
        if (setShown)
            setShown(m_limit.id, on);
    });
    connect(m_up, &QToolButton::clicked, this, [this, move = actions.move] {
        if (move)
            move(m_limit, -1);
    });
    connect(m_down, &QToolButton::clicked, this, [this, move = actions.move] {
        if (move)
            move(m_limit, +1);
    });
}

void UsageTypeRow::display(const QuotaSnapshot& limit, bool shown) {
    m_limit = limit;
    m_tag->setText(limit.combinedTypeTag());
    // The design's column, or what a long tag needs at a larger desktop font.
    m_tag->setFixedWidth(
        std::max(usageTagWidth,
                 static_cast<int>(std::ceil(QFontMetricsF(m_tag->font()).horizontalAdvance(m_tag->text())))));
    m_toggle->setText(SettingsStyle::buttonText(limit.displayName));
    m_toggle->setAccessibleName(limit.displayName);
    {
        const QSignalBlocker block(m_toggle);
        m_toggle->setChecked(shown);
    }
    const QString up = QStringLiteral("Move ") + limit.displayName + QStringLiteral(" up");
    const QString down = QStringLiteral("Move ") + limit.displayName + QStringLiteral(" down");
    PlainToolTip::set(m_up, up);
    m_up->setAccessibleName(up);
    PlainToolTip::set(m_down, down);
    m_down->setAccessibleName(down);
}

UsageTypeList::UsageTypeList(LimitRowActions actions, int indent, QWidget* parent)
    : QWidget(parent), m_actions(std::move(actions)) {
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(indent, 0, 0, 0);
    m_layout->setSpacing(6);
}

void UsageTypeList::display(const QList<QuotaSnapshot>& limits, const QSet<QString>& hiddenLimitIDs) {
    QHash<QString, UsageTypeRow*> kept;
    for (const QuotaSnapshot& limit : limits) {
        if (kept.contains(limit.id))
            continue;
        UsageTypeRow* row = m_rows.take(limit.id);
        if (!row)
            row = new UsageTypeRow(m_actions);
        row->display(limit, !hiddenLimitIDs.contains(limit.id));
        m_layout->removeWidget(row);
        m_layout->addWidget(row);
        kept.insert(limit.id, row);
    }
    for (UsageTypeRow* gone : std::as_const(m_rows))
        gone->deleteLater();
    m_rows = kept;
    setVisible(!m_rows.isEmpty());
}

QList<UsageTypeRow*> UsageTypeList::rows() const {
    QList<UsageTypeRow*> list;
    for (int i = 0; i < m_layout->count(); ++i)
        if (auto* row = qobject_cast<UsageTypeRow*>(m_layout->itemAt(i)->widget()))
            list.append(row);
    return list;
}

LocalToolRow::LocalToolRow(const AIToolDescriptor& tool, ToolRowActions actions, QWidget* parent)
    : ReorderableToolRow(tool.id, ToolReorderSection::local, parent), m_actions(std::move(actions)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 2, 0, 2);
    column->setSpacing(6);
    auto* row = new QHBoxLayout;
    row->setSpacing(10);
    m_icon = new AIToolIcon(tool, 24);
    row->addWidget(m_icon, 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(1);
    m_name = SettingsStyle::label(tool.name);
    texts->addWidget(m_name);
    m_status = SettingsStyle::label({}, SettingsStyle::Size::caption, SettingsStyle::Tint::secondary, true);
    texts->addWidget(m_status);
    row->addLayout(texts, 1);
    row->addSpacing(8);
    m_toggle = railToggle();
    row->addWidget(m_toggle, 0, Qt::AlignVCenter);
    m_expander = limitCountButton();
    row->addWidget(m_expander, 0, Qt::AlignVCenter);
    column->addLayout(row);
    m_limits = new UsageTypeList(m_actions.limits, 34);
    column->addWidget(m_limits);
    setAccessibleName(tool.name);

    connect(m_toggle, &QCheckBox::toggled, this, [this](bool on) {
        if (m_actions.setShown)
            m_actions.setShown(toolID(), on);
    });
    connect(m_expander, &QToolButton::clicked, this, [this] {
        if (m_actions.toggleExpanded)
            m_actions.toggleExpanded(toolID());
    });
}

void LocalToolRow::display(const ToolRowData& data, const LocalToolGuidance::Presentation& presentation) {
    m_name->setText(data.name);
    m_status->setText(presentation.text);
    // At most three lines of status.
    m_status->setMaximumHeight(m_status->fontMetrics().lineSpacing() * 3 + 2);
    SettingsStyle::tint(m_status, presentation.needsAttention ? SettingsStyle::Tint::orange
                                                              : SettingsStyle::Tint::secondary);
    const bool hasLimits = !data.limits.isEmpty();
    m_toggle->setVisible(hasLimits);
    showToggle(m_toggle, data.name, data.shown);
    showLimitCount(m_expander, data.name, data);
    m_limits->display(data.expanded ? data.limits : QList<QuotaSnapshot>{}, data.hiddenLimitIDs);
    setAccessibleDescription(presentation.text);
}

RemoteToolRow::RemoteToolRow(const AIToolID& id, ToolRowActions actions,
                             std::function<void(const RelayRemoteTool&)> remove, QWidget* parent)
    : ReorderableToolRow(id, ToolReorderSection::remote, parent), m_actions(std::move(actions)),
      m_removeAction(std::move(remove)) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 2, 0, 2);
    row->setSpacing(10);
    m_symbol = new SymbolView(QString(), 20, SettingsStyle::Tint::primary);
    auto* symbolBox = new QWidget;
    symbolBox->setFixedWidth(24);
    auto* symbolLayout = new QHBoxLayout(symbolBox);
    symbolLayout->setContentsMargins(0, 0, 0, 0);
    symbolLayout->addWidget(m_symbol, 0, Qt::AlignCenter);
    row->addWidget(symbolBox);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    m_name = SettingsStyle::label({});
    texts->addWidget(m_name);
    m_status = SettingsStyle::label({}, SettingsStyle::Size::caption2, SettingsStyle::Tint::secondary);
    texts->addWidget(m_status);
    row->addLayout(texts, 1);
    m_toggle = railToggle();
    row->addWidget(m_toggle);
    m_expander = limitCountButton();
    row->addWidget(m_expander);
    m_remove = symbolButton(QStringLiteral("trash"));
    row->addWidget(m_remove);

    connect(m_toggle, &QCheckBox::toggled, this, [this](bool on) {
        if (m_actions.setShown)
            m_actions.setShown(toolID(), on);
    });
    connect(m_expander, &QToolButton::clicked, this, [this] {
        if (m_actions.toggleExpanded)
            m_actions.toggleExpanded(toolID());
    });
    connect(m_remove, &QToolButton::clicked, this, [this] {
        if (m_removeAction)
            m_removeAction(m_tool);
    });
}

void RemoteToolRow::display(const RelayRemoteTool& tool, const QString& connectionStatus,
                            const ToolRowData& data, bool removeEnabled) {
    m_tool = tool;
    // A relay symbol we do not draw shows the generic chip.
    m_symbol->setName(tool.symbolName);
    m_name->setText(tool.name);
    m_status->setText(connectionStatus);
    const bool hasLimits = !data.limits.isEmpty();
    m_toggle->setVisible(hasLimits);
    showToggle(m_toggle, tool.name, data.shown);
    showLimitCount(m_expander, tool.name, data);
    const QString remove = QStringLiteral("Remove ") + tool.name;
    PlainToolTip::set(m_remove, remove);
    m_remove->setAccessibleName(remove);
    m_remove->setEnabled(removeEnabled);
    setAccessibleName(tool.name);
    setAccessibleDescription(connectionStatus);
}

CachedToolRow::CachedToolRow(const AIToolDescriptor& tool,
                             std::function<void(const AIToolID&, bool)> setShown, QWidget* parent)
    : QWidget(parent), m_tool(tool) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 2, 0, 2);
    row->setSpacing(10);
    row->addWidget(new AIToolIcon(tool, 26));
    m_toggle = new SettingsCheckBox(SettingsStyle::buttonText(tool.name));
    m_toggle->setAccessibleName(tool.name);
    row->addWidget(m_toggle);
    row->addStretch(1);
    m_count = SettingsStyle::label({}, SettingsStyle::Size::caption2, SettingsStyle::Tint::secondary);
    row->addWidget(m_count);
    connect(m_toggle, &QCheckBox::toggled, this, [this, setShown = std::move(setShown)](bool on) {
        if (setShown)
            setShown(m_tool.id, on);
    });
}

void CachedToolRow::display(bool shown, qsizetype limitCount) {
    const QSignalBlocker block(m_toggle);
    m_toggle->setChecked(shown);
    m_count->setText(AIToolsPageModel::cachedTypesText(limitCount));
}

} // namespace tallix
