#pragma once
// What fills the selected layer of the front paperweight, below its heading: for storage,
// the worktree lanes, the build cache rows, the tool storage rows or one sentence; for
// memory, the running work whose processes hold the layer's memory (with bars of their
// share) and the work only its sessions tie to the layer. A note comes first when the
// layers were scaled to fit.
#include "core/paperweights/PaperweightConfiguration.h"
#include "core/paperweights/PaperweightLayer.h"
#include "ui/branches/CardColumn.h"
#include "ui/drawing/PlainTextView.h"

#include <QPointer>
#include <QWidget>

class QVBoxLayout;

namespace tallix {

class BranchesViewModel;

class SelectedLayerRows : public QWidget {
    Q_OBJECT
  public:
    // What the rows of a layer are.
    enum class Rows {
        worktrees, // storage "wt": a note and the worktree lanes
        cache,     // storage "cache"
        tools,     // storage "tool"
        free,      // storage "free": one sentence
        other,     // any other storage layer: one sentence
        noReading, // memory without a live-work monitor
        memory,    // memory: notes and work cards
    };

    static Rows rows(PaperweightID front, const QString& layerID, bool hasLiveWork);
    // The note above the rows when the layers were scaled, worded for the front paperweight.
    static std::optional<QString> estimationNote(PaperweightID front,
                                                 const PaperweightConfiguration& configuration);

    SelectedLayerRows(BranchesViewModel* model, PaperweightLayer layer,
                      PaperweightConfiguration configuration, QWidget* parent = nullptr);

    void setLayer(const PaperweightLayer& layer, const PaperweightConfiguration& configuration);
    Rows shownRows() const { return m_rows; }
    // The widget of the rows (WorktreeLanes, CacheRows, ToolStorageRows), the sentence or
    // the memory block.
    QWidget* body() const { return m_body; }
    // The texts shown outside cards, top to bottom (notes, sentences, captions).
    QStringList texts() const;
    // The memory cards: measured first, then session-only.
    CardColumn* measuredCards() const { return m_measured; }
    CardColumn* sessionCards() const { return m_sessions; }

    void refresh();

  private:
    void rebuild();
    void refreshMemory();

    BranchesViewModel* m_model;
    PaperweightLayer m_layer;
    PaperweightConfiguration m_configuration;
    Rows m_rows = Rows::other;
    QVBoxLayout* m_column;
    PlainTextView* m_estimation;
    QPointer<QWidget> m_body;
    QPointer<PlainTextView> m_bodyNote;
    QPointer<PlainTextView> m_memoryNote;
    QPointer<CardColumn> m_measured;
    QPointer<PlainTextView> m_sessionCaption;
    QPointer<CardColumn> m_sessions;
};

} // namespace tallix
