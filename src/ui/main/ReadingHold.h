#pragma once
// What stays at its place in the page's view until the user scrolls: the section a focus
// request scrolled to, at the top, or the card the user read as a clearing started, stepped or
// ended, or as a scan's rows came or went above or below it. When the clearing takes that card
// away, what stays above it holds instead, and the cards below rise into its room. The room rows
// cleared at the page's foot leave below what is held is kept until the user scrolls up.
#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>

class QScrollArea;
class QWidget;

namespace tallix {

class BranchesStore;
class SelectedLayerRows;
struct WorkItem;
class WorktreeLanes;

class ReadingHold : public QObject {
    Q_OBJECT
  public:
    // The parts of the page it reads and moves.
    struct Page {
        QScrollArea* scroll = nullptr;
        QWidget* content = nullptr;
        QWidget* branchesBlock = nullptr;
        WorktreeLanes* section = nullptr;
        SelectedLayerRows* layerRows = nullptr;
    };

    ReadingHold(Page page, BranchesStore* store, QObject* parent = nullptr);

    // Holds what the user reads (the card under the pointer, or the first card in view) where
    // it shows, as the page changes above or below it; what stays above it when the clearing
    // takes that card away.
    void holdReading();
    // Holds what is held, or else what the user reads, where it shows while the page lays out
    // what a scan's publication changed.
    void holdThroughChange();
    // The rows of a clearing about to start, in its order: its progress counts through them.
    void clearingStarts(const QList<WorkItem>& items);
    // Keeps the widget's top `at` pixels below the view's top.
    void anchorAt(QWidget* widget, int at);
    void release();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    // Anchors what the user reads where it shows now.
    void holdRead();
    // Lays out what the page's last change left to lay out.
    void settleLayout();
    QWidget* readCard() const;
    // The card under the pointer when it is on the page itself, else null.
    QWidget* pointedCard() const;
    // Whether the hold in place was taken for a card the pointer no longer rests on.
    bool pointerLeft() const;
    // Where a card starts for the reader, in the viewport.
    static int titleTop(const QWidget* card, const QWidget* viewport);
    // The row id of the row the clearing is on, if any.
    QString clearingNow() const;
    QWidget* stayingAbove(QWidget* card, const QString& clearing) const;
    static bool beingCleared(const QWidget* card, const QString& key, const QString& clearing);
    void holdAnchor();

    Page m_page;
    QPointer<BranchesStore> m_store;
    // Its ancestors below the content are watched, as any of them moving moves it.
    QPointer<QWidget> m_anchor;
    int m_anchorAt = 0;
    QList<QPointer<QWidget>> m_anchorChain;
    // The card under the pointer the anchor was read for, if the pointer chose it.
    QPointer<QWidget> m_pointed;
    bool m_readUnderPointer = false;
    bool m_holding = false;
    // The row ids of the clearing under way, in its order.
    QStringList m_clearing;
    // The content's least height: the room below what is held, where rows cleared at the
    // page's foot leave theirs; it goes as the user scrolls up.
    int m_keptRoom = 0;
};

} // namespace tallix
