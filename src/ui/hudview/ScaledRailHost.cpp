#include "ui/hudview/ScaledRailHost.h"

#include <QGraphicsOpacityEffect>
#include <QGraphicsProxyWidget>
#include <QGraphicsScene>
#include <QPainter>

#include <cmath>

namespace tallix {

namespace {

// The rail is drawn into its cached picture with smooth pixmaps, as the view draws the weather;
// the view's own painter has none, so the cached picture is copied onto the viewport as it is
// rather than blended pixel by pixel (with threads).
class SmoothRailProxy : public QGraphicsProxyWidget {
  public:
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override {
        painter->setRenderHint(QPainter::SmoothPixmapTransform);
        QGraphicsProxyWidget::paint(painter, option, widget);
    }
};

} // namespace

ScaledRailHost::ScaledRailHost(QWidget* rail, QWidget* parent) : QGraphicsView(parent), m_rail(rail) {
    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::NoFocus);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setBackgroundBrush(Qt::NoBrush);
    setAttribute(Qt::WA_TranslucentBackground);
    viewport()->setAttribute(Qt::WA_TranslucentBackground);
    viewport()->setAutoFillBackground(false);
    setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    // Only what changed is drawn again: an idle rail costs nothing.
    setViewportUpdateMode(QGraphicsView::SmartViewportUpdate);
    setOptimizationFlags(QGraphicsView::DontSavePainterState);
    auto* scene = new QGraphicsScene(this);
    scene->setItemIndexMethod(QGraphicsScene::NoIndex);
    setScene(scene);
    m_rail->setAttribute(Qt::WA_TranslucentBackground);
    // The host sets the rail's size; what its content would like does not widen it.
    m_rail->setMinimumSize(1, 1);
    m_proxy = new SmoothRailProxy;
    m_proxy->setWidget(m_rail);
    scene->addItem(m_proxy);
    m_proxy->setPos(0, 0);
    // Only the exposed part of the rail is drawn again.
    m_proxy->setFlag(QGraphicsItem::ItemUsesExtendedStyleOption);
    // What did not change in the rail is copied from its picture when the backdrop moves.
    m_proxy->setCacheMode(QGraphicsItem::DeviceCoordinateCache);
    m_opacity = new QGraphicsOpacityEffect(this);
    m_opacity->setOpacity(1);
    m_opacity->setEnabled(false);
    viewport()->setGraphicsEffect(m_opacity);
}

ScaledRailHost::~ScaledRailHost() {
    // Rows report the end of their hover when hidden: let them, while everything still stands.
    if (m_rail)
        m_rail->hide();
}

void ScaledRailHost::setRailSize(QSizeF size, double scale) {
    m_railSize = size;
    m_scale = scale;
    const QSize railPixels(static_cast<int>(std::ceil(size.width())),
                           static_cast<int>(std::ceil(size.height())));
    m_proxy->resize(railPixels);
    m_proxy->setScale(scale);
    const QSize scaledPixels(static_cast<int>(std::ceil(size.width() * scale)),
                             static_cast<int>(std::ceil(size.height() * scale)));
    scene()->setSceneRect(QRectF(QPointF(0, 0), QSizeF(scaledPixels)));
    setFixedSize(scaledPixels);
    updateGeometry();
}

bool ScaledRailHost::fitRail(QSizeF size, double scale) {
    m_rail->resize(static_cast<int>(std::ceil(size.width())), static_cast<int>(std::ceil(size.height())));
    if (m_railSize == size && m_scale == scale)
        return false;
    setRailSize(size, scale);
    return true;
}

void ScaledRailHost::centreInParent() {
    if (const QWidget* area = parentWidget())
        move((area->width() - width()) / 2, (area->height() - height()) / 2);
}

void ScaledRailHost::setRailOpacity(double opacity) {
    // The rail, weather included, is one picture drawn at the opacity (as a widget drawn
    // translucent is): the rail's picture stays whole, and the weather beneath it is dimmed with
    // it rather than apart.
    m_opacity->setOpacity(opacity);
    m_opacity->setEnabled(opacity < 1);
}

double ScaledRailHost::railOpacity() const {
    return m_opacity->opacity();
}

void ScaledRailHost::setBackdrop(QWidget* backdrop, std::function<void(QPainter&)> paint) {
    updateBackdrop();
    m_backdrop = backdrop;
    m_paintBackdrop = std::move(paint);
    updateBackdrop();
}

QRectF ScaledRailHost::backdropInScene() const {
    if (!m_backdrop || !m_paintBackdrop)
        return {};
    return m_proxy->mapRectToScene(
        QRectF(QRect(m_backdrop->mapTo(m_rail, QPoint(0, 0)), m_backdrop->size())));
}

void ScaledRailHost::updateBackdrop() {
    const QRectF area = backdropInScene();
    if (!area.isEmpty())
        viewport()->update(mapFromScene(area).boundingRect().adjusted(-1, -1, 1, 1));
}

void ScaledRailHost::drawBackground(QPainter* painter, const QRectF& rect) {
    QGraphicsView::drawBackground(painter, rect);
    if (!m_backdrop || !m_paintBackdrop || !m_backdrop->isVisibleTo(m_rail) || !m_rail->isVisible() ||
        !backdropInScene().intersects(rect))
        return;
    painter->save();
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->setTransform(m_proxy->sceneTransform(), true);
    painter->translate(m_backdrop->mapTo(m_rail, QPoint(0, 0)));
    m_paintBackdrop(*painter);
    painter->restore();
}

QRect ScaledRailHost::mapFromRail(const QRect& rect) const {
    const QRectF scene = m_proxy->mapRectToScene(QRectF(rect));
    return QRect(mapFromScene(scene.topLeft()), QSize(qRound(scene.width()), qRound(scene.height())));
}

QSize ScaledRailHost::sizeHint() const {
    return QSize(static_cast<int>(std::ceil(m_railSize.width() * m_scale)),
                 static_cast<int>(std::ceil(m_railSize.height() * m_scale)));
}

} // namespace tallix
