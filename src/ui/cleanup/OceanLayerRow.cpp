#include "ui/cleanup/OceanLayerRow.h"
#include "core/cleanup/ResourcesText.h"
#include "ui/cleanup/BorderedButton.h"
#include "ui/cleanup/CleanupKit.h"
#include "ui/drawing/PlainTextView.h"
#include "ui/drawing/TextStyle.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>
#include <cstdlib>

namespace tallix {

namespace {

using CleanupKit::Tint;

QColor fromHex(quint32 hex) {
    return QColor::fromRgb((hex >> 16) & 0xFF, (hex >> 8) & 0xFF, hex & 0xFF);
}

} // namespace

class OceanLayerRow::Dot : public QWidget {
  public:
    explicit Dot(QColor colour) : m_colour(colour) { setFixedSize(8, 8); }
    void setColour(QColor colour) {
        if (colour == m_colour)
            return;
        m_colour = colour;
        update();
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_colour);
        painter.drawEllipse(QRectF(rect()));
    }

  private:
    QColor m_colour;
};

OceanLayerRow::OceanLayerRow(std::function<void(const QString&)> select, AppearanceSource* appearance,
                             QWidget* parent)
    : QScrollArea(parent), m_select(std::move(select)),
      m_appearance(appearance ? appearance : AppearanceSource::shared()) {
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setWidgetResizable(true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The layer buttons are the Tab stops; the strip has no focus of its own to show.
    setFocusPolicy(Qt::NoFocus);
    m_strip = new QWidget;
    m_buttons = new QHBoxLayout(m_strip);
    m_buttons->setContentsMargins(0, 0, 0, 0);
    m_buttons->setSpacing(8);
    m_buttons->addStretch(1);
    setWidget(m_strip);
}

void OceanLayerRow::display(const PaperweightConfiguration& front, const QString& selectedLayerID) {
    const QList<PaperweightLayer> layers = ResourcesText::oceanLayers(front);
    QList<Shown> shown;
    bool changed = false;
    for (const PaperweightLayer& layer : layers) {
        const auto kept = std::find_if(m_shown.begin(), m_shown.end(),
                                       [&](const Shown& s) { return s.layer.id == layer.id; });
        if (kept == m_shown.end()) {
            shown.append(make(layer));
            changed = true;
            continue;
        }
        shown.append(*kept);
        m_shown.erase(kept);
        if (shown.last().layer != layer)
            fill(shown.last(), layer);
    }
    for (const Shown& gone : std::as_const(m_shown)) {
        m_buttons->removeWidget(gone.button);
        // It may be the one whose press brought this change.
        gone.button->hide();
        gone.button->deleteLater();
        changed = true;
    }
    m_shown = shown;
    // In the layers' order, before the stretch.
    for (int i = 0; i < m_shown.size(); ++i) {
        if (m_buttons->indexOf(m_shown[i].button) == i)
            continue;
        m_buttons->removeWidget(m_shown[i].button);
        m_buttons->insertWidget(i, m_shown[i].button);
        // Shown now: Qt shows what is added to a shown widget a turn later, and until then it
        // counts in no size hint, so the height the page asks for below would leave it out.
        m_shown[i].button->show();
        changed = true;
    }
    for (const Shown& s : std::as_const(m_shown))
        s.button->setSelected(s.layer.id == selectedLayerID);
    // Texts that change only widen or narrow the strip; buttons that come or go may change the
    // row's height.
    if (changed)
        updateGeometry();
}

OceanLayerRow::Shown OceanLayerRow::make(const PaperweightLayer& layer) {
    Shown shown;
    shown.button = new BorderedButton(m_appearance);
    shown.button->setObjectName(QStringLiteral("layer:") + layer.id);
    shown.button->setToolTip(QStringLiteral("Show this ocean layer\u2019s details"));
    auto* label = new QHBoxLayout;
    label->setContentsMargins(8, 3, 8, 3);
    label->setSpacing(6);
    shown.dot = new Dot(fromHex(ResourcesText::layerDotColor(layer)));
    label->addWidget(shown.dot, 0, Qt::AlignVCenter);
    shown.title = CleanupKit::text(layer.title, TextStyle::caption(), Tint::primary, m_appearance, 1);
    label->addWidget(shown.title);
    shown.amount = CleanupKit::text(ResourcesText::layerAmount(layer), TextStyle::caption(), Tint::secondary,
                                    m_appearance, 1);
    label->addWidget(shown.amount);
    shown.button->setLabel(label);
    shown.button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(shown.button, &QAbstractButton::clicked, this, [this, id = layer.id] {
        if (m_select)
            m_select(id);
    });
    shown.button->installEventFilter(this);
    fill(shown, layer);
    return shown;
}

void OceanLayerRow::fill(Shown& shown, const PaperweightLayer& layer) {
    shown.layer = layer;
    shown.button->setAccessibleName(layer.title);
    shown.dot->setColour(fromHex(ResourcesText::layerDotColor(layer)));
    CleanupKit::setText(shown.title, layer.title);
    CleanupKit::setText(shown.amount, ResourcesText::layerAmount(layer));
}

bool OceanLayerRow::event(QEvent* event) {
    // The strip lies in the viewport, which has no layout: when the strip is laid out again, Qt
    // only fits it to the viewport (this request), and the page's layout, which takes the row's
    // height from the strip, would keep the height it last asked for.
    if (event->type() == QEvent::LayoutRequest && m_strip->sizeHint().height() != m_height)
        updateGeometry();
    return QScrollArea::event(event);
}

bool OceanLayerRow::eventFilter(QObject* watched, QEvent* event) {
    // A button that takes the focus is brought into view: the row scrolls without indicators,
    // and Shift+Tab from below lands on its last button without passing through the row.
    if (event->type() == QEvent::FocusIn && watched->isWidgetType() &&
        m_strip->isAncestorOf(static_cast<QWidget*>(watched)))
        ensureWidgetVisible(static_cast<QWidget*>(watched), m_buttons->spacing(), 0);
    return QScrollArea::eventFilter(watched, event);
}

void OceanLayerRow::wheelEvent(QWheelEvent* event) {
    // The row scrolls sideways without indicators: for a user with a mouse, the wheel turns it
    // too, while it has further to go that way; at its ends, or with nothing hidden, the wheel
    // goes on to the page.
    const QPoint angle = event->angleDelta();
    if (std::abs(angle.x()) > std::abs(angle.y())) {
        QScrollArea::wheelEvent(event);
        return;
    }
    QScrollBar* bar = horizontalScrollBar();
    const QPoint pixels = event->pixelDelta();
    // Turned towards the user (a negative step), the row moves on towards its end.
    int by = !pixels.isNull() ? -pixels.y()
                              : -angle.y() * QApplication::wheelScrollLines() * bar->singleStep() / 120;
    if (event->inverted())
        by = -by;
    const int from = bar->value();
    bar->setValue(from + by);
    if (by == 0 || bar->value() == from) {
        event->ignore();
        return;
    }
    event->accept();
}

QStringList OceanLayerRow::layerIDs() const {
    QStringList ids;
    for (const Shown& shown : m_shown)
        ids.append(shown.layer.id);
    return ids;
}

BorderedButton* OceanLayerRow::button(const QString& layerID) const {
    for (const Shown& shown : m_shown)
        if (shown.layer.id == layerID)
            return shown.button;
    return nullptr;
}

QString OceanLayerRow::caption(const QString& layerID) const {
    for (const Shown& shown : m_shown)
        if (shown.layer.id == layerID)
            return shown.layer.title + u' ' + ResourcesText::layerAmount(shown.layer);
    return QString();
}

QColor OceanLayerRow::dot(const QString& layerID) const {
    for (const Shown& shown : m_shown)
        if (shown.layer.id == layerID)
            return fromHex(ResourcesText::layerDotColor(shown.layer));
    return QColor();
}

QSize OceanLayerRow::sizeHint() const {
    m_height = m_strip->sizeHint().height();
    return QSize(QScrollArea::sizeHint().width(), m_height);
}

QSize OceanLayerRow::minimumSizeHint() const {
    m_height = m_strip->sizeHint().height();
    return QSize(0, m_height);
}

} // namespace tallix
