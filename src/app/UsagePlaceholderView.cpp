#include "app/UsagePlaceholderView.h"

#include "core/settings/HUDSettings.h"
#include "core/usage/UsageStore.h"

#include <QLabel>
#include <QVBoxLayout>

#include <cmath>

namespace tallix {

namespace {

QString stateText(const UsageState& state, const HUDSettings& settings) {
    switch (state.kind()) {
    case UsageState::Kind::connecting:
        return QStringLiteral("Connecting");
    case UsageState::Kind::unavailable:
        return QStringLiteral("Offline\n") + state.message();
    case UsageState::Kind::signedOut:
        return QStringLiteral("Signed Out\nSign in to Codex, Claude Code, Cursor, or Grok Build");
    case UsageState::Kind::empty:
        return QStringLiteral("No Data\nNo usage data was found.");
    case UsageState::Kind::current:
    case UsageState::Kind::stale:
        break;
    }
    QStringList rows;
    for (const QuotaSnapshot& snapshot : settings.ordered(state.snapshots())) {
        rows.append(QStringLiteral("%1 · %2: %3% left")
                        .arg(AIToolDescriptor::descriptor(snapshot).name, snapshot.displayName)
                        .arg(std::lround(snapshot.remainingPercent)));
    }
    return rows.isEmpty() ? QStringLiteral("All usage hidden") : rows.join(QLatin1Char('\n'));
}

} // namespace

UsagePlaceholderView::UsagePlaceholderView(HUDRootContext context, QWidget* parent)
    : QWidget(parent), m_context(std::move(context)), m_label(new QLabel) {
    m_label->setObjectName(QStringLiteral("Tallix.usagePlaceholder"));
    m_label->setTextFormat(Qt::PlainText);
    m_label->setWordWrap(true);
    m_label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_label->setStyleSheet(QStringLiteral("color: white;"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(14, 14, 14, 14);
    layout->addWidget(m_label);
    connect(m_context.store, &UsageStore::stateChanged, this, &UsagePlaceholderView::showState);
    for (auto signal : {&HUDSettings::bucketOrderChanged, &HUDSettings::hiddenBucketIDsChanged,
                        &HUDSettings::toolOrderChanged, &HUDSettings::hiddenToolIDsChanged})
        connect(m_context.settings, signal, this, &UsagePlaceholderView::showState);
    showState();
}

QString UsagePlaceholderView::text() const {
    return m_label->text();
}

void UsagePlaceholderView::showState() {
    m_label->setText(stateText(m_context.store->state(), *m_context.settings));
    const QSizeF wanted(292, std::max(120, sizeHint().height()));
    if (wanted != m_requestedSize && m_context.resizePanel) {
        m_requestedSize = wanted;
        m_context.resizePanel(wanted);
    }
}

} // namespace tallix
