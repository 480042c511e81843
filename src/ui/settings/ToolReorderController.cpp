#include "ui/settings/ToolReorderController.h"

#include "ui/settings/HUDSettingsView.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QMenu>
#include <QMouseEvent>

namespace tallix {

namespace {

const QString moveUpAction = QStringLiteral("Move Up");
const QString moveDownAction = QStringLiteral("Move Down");

// A row offers "Move Up" and "Move Down" to assistive technology, as its menu does.
class ReorderableToolRowAccessible : public QAccessibleWidget {
  public:
    explicit ReorderableToolRowAccessible(QWidget* row) : QAccessibleWidget(row, QAccessible::ListItem) {}

    QStringList actionNames() const override {
        return QAccessibleWidget::actionNames() << moveUpAction << moveDownAction;
    }
    void doAction(const QString& name) override {
        auto* row = static_cast<ReorderableToolRow*>(widget());
        if (name == moveUpAction)
            row->moveUp();
        else if (name == moveDownAction)
            row->moveDown();
        else
            QAccessibleWidget::doAction(name);
    }
};

QAccessibleInterface* accessibleRow(const QString& className, QObject* object) {
    if (className == QLatin1String("tallix::ReorderableToolRow") && object && object->isWidgetType())
        return new ReorderableToolRowAccessible(static_cast<QWidget*>(object));
    return nullptr;
}

void installAccessibleRows() {
    static const bool installed = [] {
        QAccessible::installFactory(&accessibleRow);
        return true;
    }();
    (void)installed;
}

} // namespace

ReorderableToolRow::ReorderableToolRow(AIToolID id, ToolReorderSection section, QWidget* parent)
    : QFrame(parent), m_id(std::move(id)), m_section(section) {
    installAccessibleRows();
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this, [this](const QPoint& position) {
        if (!m_controller)
            return;
        QMenu* menu = m_controller->makeMenu(this, this);
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(mapToGlobal(position));
    });
}

void ReorderableToolRow::moveUp() {
    if (const auto previous = neighbours().previous; previous && m_controller)
        m_controller->move(m_id, *previous);
}

void ReorderableToolRow::moveDown() {
    if (const auto next = neighbours().next; next && m_controller)
        m_controller->move(m_id, *next);
}

void ReorderableToolRow::setDimmed(bool dimmed) {
    if (dimmed == m_dimmed)
        return;
    m_dimmed = dimmed;
    if (dimmed) {
        auto* effect = new QGraphicsOpacityEffect(this);
        effect->setOpacity(ToolReorder::dimmedOpacity);
        setGraphicsEffect(effect);
    } else {
        setGraphicsEffect(nullptr);
    }
}

ToolReorderController::ToolReorderController(QWidget* surface, HUDSettingsView* view, Move move)
    : QObject(surface), m_surface(surface), m_view(view), m_move(std::move(move)) {
    surface->installEventFilter(this);
    m_safety.setSingleShot(true);
    m_safety.setInterval(250);
    connect(&m_safety, &QTimer::timeout, this, [this] {
        if (QGuiApplication::mouseButtons() & Qt::LeftButton)
            m_safety.start();
        else
            endDrag();
    });
}

ToolReorderController::~ToolReorderController() {
    if (m_surface && QWidget::mouseGrabber() == m_surface)
        m_surface->releaseMouse();
    if (m_drag && m_view && m_view->state().draggedTool == m_drag)
        m_view->updateState([](SettingsViewState& state) { state.draggedTool.reset(); });
}

void ToolReorderController::attach(ReorderableToolRow* row) {
    row->setController(this);
    for (const QPointer<ReorderableToolRow>& known : std::as_const(m_rows))
        if (known == row)
            return;
    m_rows.removeAll(nullptr);
    m_rows.append(row);
    row->installEventFilter(this);
}

QMenu* ToolReorderController::makeMenu(ReorderableToolRow* row, QWidget* parent) {
    auto* menu = new QMenu(parent);
    const ToolReorder::Neighbours neighbours = row->neighbours();
    QAction* up = menu->addAction(moveUpAction);
    up->setEnabled(neighbours.previous.has_value());
    connect(up, &QAction::triggered, row, &ReorderableToolRow::moveUp);
    QAction* down = menu->addAction(moveDownAction);
    down->setEnabled(neighbours.next.has_value());
    connect(down, &QAction::triggered, row, &ReorderableToolRow::moveDown);
    return menu;
}

void ToolReorderController::move(const AIToolID& moved, const AIToolID& target) {
    if (m_move)
        m_move(moved, target);
}

bool ToolReorderController::isDragging() const {
    return m_drag && m_view && m_view->state().draggedTool == m_drag;
}

bool ToolReorderController::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseMove && type != QEvent::MouseButtonRelease)
        return QObject::eventFilter(watched, event);
    auto* mouse = static_cast<QMouseEvent*>(event);
    const QPoint global = mouse->globalPosition().toPoint();

    if (m_drag && watched == m_surface) {
        if (type == QEvent::MouseMove)
            dragMoved(global);
        else if (type == QEvent::MouseButtonRelease && mouse->button() == Qt::LeftButton)
            endDrag();
        return true;
    }

    auto* row = qobject_cast<ReorderableToolRow*>(watched);
    if (!row)
        return QObject::eventFilter(watched, event);
    if (type == QEvent::MouseButtonPress && mouse->button() == Qt::LeftButton) {
        m_pressed = row;
        m_pressPosition = global;
    } else if (type == QEvent::MouseMove && (mouse->buttons() & Qt::LeftButton) && m_pressed == row &&
               !m_drag) {
        if ((global - m_pressPosition).manhattanLength() >= QApplication::startDragDistance()) {
            beginDrag(row);
            return true;
        }
    } else if (type == QEvent::MouseButtonRelease) {
        m_pressed = nullptr;
    }
    return QObject::eventFilter(watched, event);
}

void ToolReorderController::beginDrag(ReorderableToolRow* row) {
    if (!m_view || !m_surface)
        return;
    m_drag = DraggedTool{row->toolID(), row->section(), QUuid::createUuid()};
    m_entered = row->toolID();
    m_pressed = nullptr;
    const DraggedTool drag = *m_drag;
    m_view->updateState([&](SettingsViewState& state) { state.draggedTool = drag; });
    m_surface->grabMouse();
    m_safety.start();
}

void ToolReorderController::dragMoved(const QPoint& globalPosition) {
    m_safety.start();
    if (!isDragging()) {
        endDrag();
        return;
    }
    ReorderableToolRow* row = rowAt(globalPosition);
    if (!row) {
        m_entered.reset();
        return;
    }
    if (m_entered == row->toolID())
        return;
    m_entered = row->toolID();
    if (const auto moved =
            ToolReorder::moveOnEnter(m_view->state().draggedTool, row->toolID(), row->section()))
        move(*moved, row->toolID());
}

void ToolReorderController::endDrag() {
    m_safety.stop();
    if (m_surface && QWidget::mouseGrabber() == m_surface)
        m_surface->releaseMouse();
    const std::optional<DraggedTool> drag = m_drag;
    m_drag.reset();
    m_entered.reset();
    // A newer drag (its own token) is left alone.
    if (drag && m_view && m_view->state().draggedTool == drag)
        m_view->updateState([](SettingsViewState& state) { state.draggedTool.reset(); });
}

ReorderableToolRow* ToolReorderController::rowAt(const QPoint& globalPosition) const {
    for (const QPointer<ReorderableToolRow>& row : m_rows) {
        if (!row || !row->isVisible())
            continue;
        const QRect frame(row->mapToGlobal(QPoint(0, 0)), row->size());
        if (frame.contains(globalPosition))
            return row;
    }
    return nullptr;
}

} // namespace tallix
