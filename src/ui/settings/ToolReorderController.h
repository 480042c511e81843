#pragma once
// Moves the tool rows of the AI Tools page within their section: by dragging a row over the
// others (the order changes live as the pointer enters each row of the same section), by the
// "Move Up" and "Move Down" items of a row's context menu, and by accessibility actions of
// the same names. The drag is plain mouse handling inside the page (a QDrag would block the
// event loop): the page takes the mouse while a row is dragged and lets it go on release.
#include "core/domain/AIToolID.h"
#include "core/settingspages/ToolReorder.h"

#include <QFrame>
#include <QHash>
#include <QPointer>
#include <QTimer>

#include <functional>
#include <optional>

class QMenu;

namespace tallix {

class HUDSettingsView;
class ToolReorderController;

// A row that can be moved: it knows its tool and section, and which rows surround it.
class ReorderableToolRow : public QFrame {
    Q_OBJECT
  public:
    ReorderableToolRow(AIToolID id, ToolReorderSection section, QWidget* parent = nullptr);

    const AIToolID& toolID() const { return m_id; }
    ToolReorderSection section() const { return m_section; }
    // The section's rows in display order.
    void setAmong(QList<AIToolID> among) { m_among = std::move(among); }
    const QList<AIToolID>& among() const { return m_among; }
    ToolReorder::Neighbours neighbours() const { return ToolReorder::neighbours(m_id, m_among); }

    void setController(ToolReorderController* controller) { m_controller = controller; }
    ToolReorderController* controller() const { return m_controller; }
    // Each does nothing without a neighbour on that side.
    void moveUp();
    void moveDown();

    void setDimmed(bool dimmed);
    bool isDimmed() const { return m_dimmed; }

  private:
    AIToolID m_id;
    ToolReorderSection m_section;
    QList<AIToolID> m_among;
    QPointer<ToolReorderController> m_controller;
    bool m_dimmed = false;
};

class ToolReorderController : public QObject {
    Q_OBJECT
  public:
    // Moves the first tool to the place of the second.
    using Move = std::function<void(const AIToolID& moved, const AIToolID& target)>;

    // surface: the page; it holds the mouse while a row is dragged.
    ToolReorderController(QWidget* surface, HUDSettingsView* view, Move move);
    ~ToolReorderController() override;

    // Lets the row be dragged, and gives it its menu and accessibility actions.
    void attach(ReorderableToolRow* row);

    // The "Move Up" and "Move Down" menu of a row.
    QMenu* makeMenu(ReorderableToolRow* row, QWidget* parent = nullptr);
    void move(const AIToolID& moved, const AIToolID& target);

    bool isDragging() const;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void beginDrag(ReorderableToolRow* row);
    void dragMoved(const QPoint& globalPosition);
    void endDrag();
    ReorderableToolRow* rowAt(const QPoint& globalPosition) const;

    QPointer<QWidget> m_surface;
    QPointer<HUDSettingsView> m_view;
    Move m_move;
    QList<QPointer<ReorderableToolRow>> m_rows;
    QPointer<ReorderableToolRow> m_pressed;
    QPoint m_pressPosition;
    // The drag this controller started; the view's state may have moved on to another.
    std::optional<DraggedTool> m_drag;
    std::optional<AIToolID> m_entered;
    // Ends a drag whose release never reached us (a grab broken by the desktop).
    QTimer m_safety;
};

} // namespace tallix
