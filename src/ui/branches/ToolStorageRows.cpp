#include "ui/branches/ToolStorageRows.h"
#include "core/branches/LaneText.h"
#include "ui/branches/BranchesViewModel.h"
#include "ui/branches/CardColumn.h"
#include "ui/branches/GroupHeading.h"
#include "ui/branches/LaneEmpty.h"
#include "ui/branches/ProgressRow.h"
#include "ui/drawing/PlainTextView.h"
#include "ui/drawing/SystemColors.h"
#include "ui/drawing/TextStyle.h"
#include "ui/paperweights/PaperweightToolStorageRow.h"

#include <QVBoxLayout>

#include <algorithm>
#include <limits>

namespace tallix {

const QString ToolStorageRows::note =
    QStringLiteral("Outside repositories. Shown only: Tallix clears nothing here.");
const QString ToolStorageRows::emptyText =
    QStringLiteral("Nothing to show. Folders under 10 MB are left out.");

namespace {

QStringList words(const QString& query) {
    QStringList found;
    QString word;
    for (const QChar c : query.toLower()) {
        if (c.isSpace()) {
            if (!word.isEmpty())
                found.append(word);
            word.clear();
        } else {
            word.append(c);
        }
    }
    if (!word.isEmpty())
        found.append(word);
    return found;
}

} // namespace

QList<ToolStorageEntry> ToolStorageRows::shown(const QList<ToolStorageEntry>& entries, const QString& query) {
    const QStringList wanted = words(query);
    QList<ToolStorageEntry> kept;
    for (const ToolStorageEntry& entry : entries) {
        const QString text = (entry.name + u' ' + entry.path.value_or(QString()) + u' ' +
                              PaperweightToolStorageRow::kindLabel(entry.kind))
                                 .toLower();
        if (std::all_of(wanted.begin(), wanted.end(),
                        [&](const QString& word) { return text.contains(word); }))
            kept.append(entry);
    }
    // Names are identities, so this order is total.
    std::sort(kept.begin(), kept.end(), [](const ToolStorageEntry& a, const ToolStorageEntry& b) {
        if (a.bytes != b.bytes)
            return a.bytes > b.bytes;
        return a.name < b.name;
    });
    return kept;
}

ToolStorageRows::ToolStorageRows(BranchesViewModel* model, QWidget* parent)
    : QWidget(parent), m_model(model) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    m_heading = new GroupHeading(QStringLiteral("Tool storage"), 0, 0, model->appearance());
    column->addWidget(m_heading);
    column->addWidget(new PlainTextView(
        TextBlock(note, TextStyle::caption(), 0),
        [](ColorScheme scheme) { return SystemColors::secondary(scheme); }, model->appearance()));
    m_measuring = new ProgressRow(QStringLiteral("Measuring…"), model->appearance());
    column->addWidget(m_measuring);
    m_empty = new LaneEmpty(emptyText, model->appearance());
    column->addWidget(m_empty);
    m_rows = new CardColumn;
    column->addWidget(m_rows);
    for (auto signal : {&BranchesViewModel::toolStorageChanged, &BranchesViewModel::expandedChanged})
        connect(m_model, signal, this, &ToolStorageRows::refresh);
    refresh();
}

LaneEmpty* ToolStorageRows::emptyBox() const {
    return m_empty->isVisibleTo(this) ? m_empty : nullptr;
}

ProgressRow* ToolStorageRows::measuringRow() const {
    return m_measuring->isVisibleTo(this) ? m_measuring : nullptr;
}

void ToolStorageRows::refresh() {
    const QList<ToolStorageEntry> entries = shown(m_model->toolStorage(), m_model->query());
    qint64 total = 0;
    for (const ToolStorageEntry& entry : entries)
        total = total > std::numeric_limits<qint64>::max() - std::max<qint64>(entry.bytes, 0)
                    ? std::numeric_limits<qint64>::max()
                    : total + std::max<qint64>(entry.bytes, 0);
    m_heading->set(entries.size(), total);
    m_measuring->setVisible(m_model->isMeasuringToolStorage());
    m_empty->setVisible(!m_model->isMeasuringToolStorage() && entries.isEmpty());
    const qint64 largest = entries.isEmpty() ? 0 : entries.first().bytes;
    const auto share = [largest](const ToolStorageEntry& entry) {
        return largest >= 1 ? double(entry.bytes) / double(largest) : 0.0;
    };
    QStringList keys;
    for (const ToolStorageEntry& entry : entries)
        keys.append(LaneText::key(entry));
    m_rows->reconcile<PaperweightToolStorageRow>(
        keys,
        [model = m_model, entries, keys, share](qsizetype i) {
            const ToolStorageEntry& entry = entries.at(i);
            const QString key = keys.at(i);
            auto* row = new PaperweightToolStorageRow(
                entry, share(entry), model->isExpanded(key), [model, key] { model->toggle(key); },
                model->appearance());
            row->setReveal([model](const QString& path, std::function<void()> couldNotOpen) {
                model->reveal(path, std::move(couldNotOpen));
            });
            return row;
        },
        [model = m_model, entries, keys, share](PaperweightToolStorageRow* row, qsizetype i) {
            row->set(entries.at(i), share(entries.at(i)), model->isExpanded(keys.at(i)));
        },
        m_model->expanded());
}

} // namespace tallix
