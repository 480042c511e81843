#include "ui/branches/SelectedLayerRows.h"
#include "core/paperweights/PaperweightData.h"
#include "ui/branches/BranchesColours.h"
#include "ui/branches/BranchesViewModel.h"
#include "ui/branches/CacheRows.h"
#include "ui/branches/CardColumn.h"
#include "ui/branches/ToolStorageRows.h"
#include "ui/branches/WorkCard.h"
#include "ui/branches/WorktreeLanes.h"
#include "ui/drawing/PlainTextView.h"
#include "ui/drawing/SystemColors.h"
#include "ui/drawing/TextStyle.h"

#include <QVBoxLayout>

namespace tallix {

namespace {

PlainTextView* sentence(const QString& text, const QFont& font, AppearanceSource* appearance) {
    return new PlainTextView(
        TextBlock(text, font, 0), [](ColorScheme scheme) { return SystemColors::secondary(scheme); },
        appearance);
}

quint64 memoryOf(const WorkItem& item) {
    QSet<qint32> seen;
    quint64 sum = 0;
    for (const WorkProcess& process : item.processes) {
        if (seen.contains(process.id))
            continue;
        seen.insert(process.id);
        sum = sum > std::numeric_limits<quint64>::max() - process.memoryBytes
                  ? std::numeric_limits<quint64>::max()
                  : sum + process.memoryBytes;
    }
    return sum;
}

} // namespace

SelectedLayerRows::Rows SelectedLayerRows::rows(PaperweightID front, const QString& layerID,
                                                bool hasLiveWork) {
    if (front == PaperweightID::memory)
        return hasLiveWork ? Rows::memory : Rows::noReading;
    if (layerID == QLatin1String("wt"))
        return Rows::worktrees;
    if (layerID == QLatin1String("cache"))
        return Rows::cache;
    if (layerID == QLatin1String("tool"))
        return Rows::tools;
    if (layerID == QLatin1String("free"))
        return Rows::free;
    return Rows::other;
}

std::optional<QString> SelectedLayerRows::estimationNote(PaperweightID front,
                                                         const PaperweightConfiguration& configuration) {
    if (!configuration.allocationIsEstimated)
        return std::nullopt;
    if (front == PaperweightID::storage)
        return QStringLiteral("Measured folder sizes can overlap. Layer shares are scaled to disk use.");
    return QStringLiteral(
        "Memory footprints can exceed physical memory when Linux shares or swaps memory. Layer "
        "heights are capped to fit.");
}

SelectedLayerRows::SelectedLayerRows(BranchesViewModel* model, PaperweightLayer layer,
                                     PaperweightConfiguration configuration, QWidget* parent)
    : QWidget(parent), m_model(model), m_layer(std::move(layer)), m_configuration(std::move(configuration)) {
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(12);
    m_estimation = sentence({}, TextStyle::caption(), model->appearance());
    m_column->addWidget(m_estimation);
    for (auto signal : {&BranchesViewModel::frontChanged, &BranchesViewModel::hasLiveWorkChanged})
        connect(m_model, signal, this, &SelectedLayerRows::refresh);
    // The lanes, cache and tool rows follow the model themselves; the memory cards here.
    for (auto signal : {&BranchesViewModel::boardChanged, &BranchesViewModel::evidenceChanged,
                        &BranchesViewModel::deletingChanged, &BranchesViewModel::expandedChanged})
        connect(m_model, signal, this, [this] {
            if (m_rows == Rows::memory)
                refreshMemory();
        });
    refresh();
}

void SelectedLayerRows::setLayer(const PaperweightLayer& layer,
                                 const PaperweightConfiguration& configuration) {
    if (layer == m_layer && configuration == m_configuration)
        return;
    m_layer = layer;
    m_configuration = configuration;
    refresh();
}

void SelectedLayerRows::refresh() {
    const auto note = estimationNote(m_model->front(), m_configuration);
    m_estimation->setVisible(note.has_value());
    m_estimation->setText(TextBlock(note.value_or(QString()), TextStyle::caption(), 0));
    const Rows rows = SelectedLayerRows::rows(m_model->front(), m_layer.id, m_model->hasLiveWork());
    if (rows != m_rows || !m_body) {
        m_rows = rows;
        rebuild();
    } else if (rows == Rows::memory) {
        refreshMemory();
    }
}

void SelectedLayerRows::rebuild() {
    delete m_body;
    AppearanceSource* appearance = m_model->appearance();
    QWidget* body = nullptr;
    switch (m_rows) {
    case Rows::worktrees: {
        body = new QWidget;
        auto* column = new QVBoxLayout(body);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(12);
        m_bodyNote = sentence(
            QStringLiteral("Folder sizes below include their build cache, shown separately in the ocean."),
            TextStyle::caption(), appearance);
        column->addWidget(m_bodyNote);
        column->addWidget(new WorktreeLanes(m_model));
        break;
    }
    case Rows::cache:
        body = new CacheRows(m_model);
        break;
    case Rows::tools:
        body = new ToolStorageRows(m_model);
        break;
    case Rows::free:
        body = m_bodyNote = sentence(QStringLiteral("Room left on the disk holding your home folder."),
                                     TextStyle::body(), appearance);
        break;
    case Rows::other:
        body = m_bodyNote =
            sentence(QStringLiteral("The system, apps and your own files. Tallix doesn't clear these."),
                     TextStyle::body(), appearance);
        break;
    case Rows::noReading:
        body = m_bodyNote =
            sentence(QStringLiteral("No memory reading is available."), TextStyle::body(), appearance);
        break;
    case Rows::memory: {
        body = new QWidget;
        auto* column = new QVBoxLayout(body);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(12);
        m_memoryNote = sentence({}, TextStyle::body(), appearance);
        column->addWidget(m_memoryNote);
        m_measured = new CardColumn;
        column->addWidget(m_measured);
        m_sessionCaption =
            sentence(QStringLiteral("Active in the last few minutes, with no process here to measure."),
                     TextStyle::caption(), appearance);
        column->addWidget(m_sessionCaption);
        m_sessions = new CardColumn;
        column->addWidget(m_sessions);
        break;
    }
    }
    m_body = body;
    m_column->addWidget(body);
    if (m_rows == Rows::memory)
        refreshMemory();
}

void SelectedLayerRows::refreshMemory() {
    if (!m_measured || !m_sessions)
        return;
    const BranchesBoard& board = m_model->board();
    const auto rows = PaperweightData::memoryRows(m_layer, m_configuration, board.running);
    std::optional<QString> note;
    if (m_layer.id == m_configuration.freeLayer().id)
        note = QStringLiteral(
            "Memory not counted under AI tools or repository work. Other apps may be using it.");
    else if (rows.measured.isEmpty() && rows.sessionOnly.isEmpty())
        note = QStringLiteral("This memory belongs to the app and its helpers outside repository folders.");
    m_memoryNote->setVisible(note.has_value());
    m_memoryNote->setText(TextBlock(note.value_or(QString()), TextStyle::body(), 0));

    quint64 largest = 0;
    for (const WorkItem& item : rows.measured)
        largest = std::max(largest, memoryOf(item));
    const QColor colour = BranchesColours::fromHex(m_layer.colorHex);
    const auto fill = [&](CardColumn* column, const QList<WorkItem>& items, bool measured) {
        QStringList keys;
        for (const WorkItem& item : items)
            keys.append(item.id);
        const auto inputs = [model = m_model, measured, largest, colour](const WorkItem& item) {
            const double share = measured && largest > 0 ? double(memoryOf(item)) / double(largest) : 0;
            return WorkCard::Inputs{WorkCardKind::running(), model->isExpanded(item.id), share, colour,
                                    std::nullopt};
        };
        column->reconcile<WorkCard>(
            std::move(keys),
            [model = m_model, items, inputs](qsizetype i) {
                return new WorkCard(model, items.at(i), inputs(items.at(i)));
            },
            [items, inputs](WorkCard* card, qsizetype i) { card->update(items.at(i), inputs(items.at(i))); },
            m_model->expanded());
    };
    fill(m_measured, rows.measured, true);
    fill(m_sessions, rows.sessionOnly, false);
    m_sessionCaption->setVisible(!rows.sessionOnly.isEmpty());
}

QStringList SelectedLayerRows::texts() const {
    QStringList shown;
    for (const PlainTextView* view :
         {m_estimation, m_bodyNote.data(), m_memoryNote.data(), m_sessionCaption.data()})
        if (view && view->isVisibleTo(this) && !view->text().isEmpty())
            shown.append(view->text());
    return shown;
}

} // namespace tallix
