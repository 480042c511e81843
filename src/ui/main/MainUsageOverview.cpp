#include "ui/main/MainUsageOverview.h"

#include "core/async/Clock.h"
#include "core/async/Detached.h"
#include "core/settings/HUDSettings.h"
#include "core/usage/UsageStore.h"
#include "ui/hudview/ProgressSpinner.h"
#include "ui/main/MainQuotaTool.h"
#include "ui/main/MainTypeScale.h"
#include "ui/settings/SettingsStyle.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QResizeEvent>
#include <QVBoxLayout>

namespace tallix {

MainUsageOverview::MainUsageOverview(UsageStore* store, HUDSettings* settings,
                                     std::function<void()> openSettings, QWidget* parent)
    : QWidget(parent), m_store(store), m_settings(settings), m_openSettings(std::move(openSettings)) {
    setObjectName(QStringLiteral("usageOverview"));
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(10);

    auto* header = new QHBoxLayout;
    auto* title = SettingsStyle::label(QStringLiteral("AI tools usage"));
    title->setFont(MainTypeScale::semibold(MainTypeScale::title3()));
    title->setAccessibleName(title->text());
    header->addWidget(title, 0, Qt::AlignVCenter);
    header->addStretch(1);
    m_manage = new QPushButton(QStringLiteral("Manage Tools\u2026"));
    connect(m_manage, &QPushButton::clicked, this, [this] {
        if (m_openSettings)
            m_openSettings();
    });
    header->addWidget(m_manage, 0, Qt::AlignVCenter);
    stack->addLayout(header);

    m_emptyRow = new QWidget;
    auto* empty = new QHBoxLayout(m_emptyRow);
    empty->setContentsMargins(0, 0, 0, 0);
    empty->setSpacing(10);
    m_spinner = new ProgressSpinner(16, AppearanceSource::shared(), Clock::live());
    empty->addWidget(m_spinner, 0, Qt::AlignVCenter);
    m_emptyLabel =
        SettingsStyle::label(QString(), SettingsStyle::Size::callout, SettingsStyle::Tint::secondary);
    m_emptyLabel->setObjectName(QStringLiteral("emptyText"));
    empty->addWidget(m_emptyLabel, 0, Qt::AlignVCenter);
    empty->addStretch(1);
    m_refresh = new QPushButton(QStringLiteral("Refresh"));
    connect(m_refresh, &QPushButton::clicked, this, [this] {
        // A press during a refresh queues one more; the store joins the rest.
        if (m_store)
            runDetached(m_store->requestRefresh(), "refreshing usage");
    });
    empty->addWidget(m_refresh, 0, Qt::AlignVCenter);
    stack->addWidget(m_emptyRow);

    m_readings = new QWidget;
    auto* readings = new QVBoxLayout(m_readings);
    readings->setContentsMargins(0, 0, 0, 0);
    readings->setSpacing(10);
    m_stale = new QWidget;
    m_stale->setObjectName(QStringLiteral("staleLabel"));
    auto* stale = new QHBoxLayout(m_stale);
    stale->setContentsMargins(0, 0, 0, 0);
    stale->setSpacing(6);
    stale->addWidget(
        new SymbolView(QStringLiteral("clock.arrow.circlepath"), 14, SettingsStyle::Tint::secondary));
    stale->addWidget(SettingsStyle::label(QStringLiteral("Showing the last reading. Reconnecting\u2026"),
                                          SettingsStyle::Size::callout, SettingsStyle::Tint::secondary));
    stale->addStretch(1);
    readings->addWidget(m_stale);
    m_grid = new QWidget;
    m_gridLayout = new QGridLayout(m_grid);
    m_gridLayout->setContentsMargins(0, 0, 0, 0);
    m_gridLayout->setHorizontalSpacing(columnSpacing);
    m_gridLayout->setVerticalSpacing(rowSpacing);
    readings->addWidget(m_grid);
    stack->addWidget(m_readings);

    if (m_store) {
        m_state = m_store->state();
        connect(m_store, &UsageStore::stateChanged, this, &MainUsageOverview::display);
    }
    if (m_settings) {
        for (auto changed : {&HUDSettings::bucketOrderChanged, &HUDSettings::hiddenBucketIDsChanged,
                             &HUDSettings::toolOrderChanged, &HUDSettings::hiddenToolIDsChanged})
            connect(m_settings, changed, this, &MainUsageOverview::redisplay);
    }
    redisplay();
}

QList<AIToolID> MainUsageOverview::toolIDs(const QList<QuotaSnapshot>& snapshots) {
    QList<AIToolID> ids;
    for (const QuotaSnapshot& snapshot : snapshots)
        if (!ids.contains(snapshot.toolID))
            ids.append(snapshot.toolID);
    return ids;
}

QString MainUsageOverview::emptyText(const UsageState& state) {
    switch (state.kind()) {
    case UsageState::Kind::unavailable:
        return state.message();
    case UsageState::Kind::connecting:
        return QStringLiteral("Connecting to your AI tools\u2026");
    case UsageState::Kind::signedOut:
        return QStringLiteral("Sign in to Codex, Claude Code, Cursor, or Grok Build");
    case UsageState::Kind::current:
    case UsageState::Kind::stale:
        if (!state.snapshots().isEmpty())
            return QStringLiteral("All usage readings are hidden. Choose what appears in Manage Tools.");
        break;
    case UsageState::Kind::empty:
        break;
    }
    return QStringLiteral("No usage readings yet. Connect a tool in Settings.");
}

void MainUsageOverview::display(const UsageState& state) {
    m_state = state;
    redisplay();
}

void MainUsageOverview::redisplay() {
    const QList<QuotaSnapshot> visible =
        m_settings ? m_settings->ordered(m_state.snapshots()) : m_state.snapshots();
    const bool isStale = m_state.kind() == UsageState::Kind::stale;
    if (visible.isEmpty()) {
        m_shown.reset();
        m_emptyLabel->setText(emptyText(m_state));
        m_spinner->setVisible(m_state.kind() == UsageState::Kind::connecting);
        m_readings->hide();
        m_emptyRow->show();
        return;
    }
    m_emptyRow->hide();
    m_stale->setVisible(isStale);
    m_readings->show();
    // The store publishes every refresh; unchanged readings keep their cards.
    if (m_shown && QuotaSnapshot::readSame(*m_shown, visible))
        return;
    m_shown = visible;
    for (MainQuotaTool* card : std::as_const(m_cards))
        delete card;
    m_cards.clear();
    m_cardContentHeight = 0;
    for (const AIToolID& tool : toolIDs(visible)) {
        QList<QuotaSnapshot> ofTool;
        for (const QuotaSnapshot& snapshot : visible)
            if (snapshot.toolID == tool)
                ofTool.append(snapshot);
        auto* card = new MainQuotaTool(ofTool, m_grid);
        card->setObjectName(QStringLiteral("usageCard:") + tool.rawValue);
        m_cards.append(card);
    }
    m_columns = columnsFor(m_grid->width() > 0 ? m_grid->width() : width());
    placeCards();
    measureCards();
}

int MainUsageOverview::columnsFor(int width) const {
    // As many columns of at least the minimum width as fit, at least one.
    return std::max(1, (width + columnSpacing) / (minimumCardWidth + columnSpacing));
}

void MainUsageOverview::placeCards() {
    while (m_gridLayout->count() > 0)
        delete m_gridLayout->takeAt(0);
    for (int column = 0; column < m_gridLayout->columnCount(); ++column)
        m_gridLayout->setColumnStretch(column, 0);
    for (qsizetype i = 0; i < m_cards.size(); ++i)
        m_gridLayout->addWidget(m_cards[i], int(i) / m_columns, int(i) % m_columns, Qt::AlignTop);
    for (int column = 0; column < m_columns; ++column)
        m_gridLayout->setColumnStretch(column, 1);
}

void MainUsageOverview::measureCards() {
    int tallest = 0;
    for (const MainQuotaTool* card : std::as_const(m_cards))
        tallest = std::max(tallest, card->naturalContentHeight());
    // Heights are whole pixels: any difference is more than half a point.
    if (tallest != m_cardContentHeight)
        m_cardContentHeight = tallest;
    for (MainQuotaTool* card : std::as_const(m_cards))
        card->setContentHeight(m_cardContentHeight);
}

void MainUsageOverview::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    const int columns = columnsFor(event->size().width());
    if (columns == m_columns)
        return;
    m_columns = columns;
    placeCards();
}

} // namespace tallix
