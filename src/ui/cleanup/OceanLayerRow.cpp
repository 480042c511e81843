#include "ui/cleanup/OceanLayerRow.h"
#include "core/cleanup/ResourcesText.h"
#include "ui/cleanup/BorderedButton.h"
#include "ui/cleanup/CleanupKit.h"
#include "ui/drawing/PlainTextView.h"
#include "ui/drawing/TextStyle.h"

#include <QHBoxLayout>
#include <QPainter>

namespace tallix {

namespace {

using CleanupKit::Tint;

QColor fromHex(quint32 hex) {
    return QColor::fromRgb((hex >> 16) & 0xFF, (hex >> 8) & 0xFF, hex & 0xFF);
}

class Dot : public QWidget {
  public:
    explicit Dot(QColor colour) : m_colour(colour) { setFixedSize(8, 8); }
    const QColor& colour() const { return m_colour; }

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

} // namespace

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
    bool same = layers.size() == m_shown.size();
    for (qsizetype i = 0; same && i < layers.size(); ++i)
        same = layers[i] == m_shown[i].layer;
    if (!same) {
        for (const Shown& shown : std::as_const(m_shown)) {
            m_buttons->removeWidget(shown.button);
            shown.button->hide();
            shown.button->deleteLater();
        }
        m_shown.clear();
        for (const PaperweightLayer& layer : layers) {
            auto* button = new BorderedButton(m_appearance);
            button->setObjectName(QStringLiteral("layer:") + layer.id);
            button->setAccessibleName(layer.title);
            button->setToolTip(QStringLiteral("Show this ocean layer\u2019s details"));
            auto* label = new QHBoxLayout;
            label->setContentsMargins(8, 3, 8, 3);
            label->setSpacing(6);
            label->addWidget(new Dot(fromHex(ResourcesText::layerDotColor(layer))), 0, Qt::AlignVCenter);
            label->addWidget(
                CleanupKit::text(layer.title, TextStyle::caption(), Tint::primary, m_appearance, 1));
            label->addWidget(CleanupKit::text(ResourcesText::layerAmount(layer), TextStyle::caption(),
                                              Tint::secondary, m_appearance, 1));
            button->setLabel(label);
            button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
            connect(button, &QAbstractButton::clicked, this, [this, id = layer.id] {
                if (m_select)
                    m_select(id);
            });
            m_buttons->insertWidget(m_buttons->count() - 1, button);
            m_shown.append({layer, button});
        }
    }
    for (const Shown& shown : std::as_const(m_shown))
        shown.button->setSelected(shown.layer.id == selectedLayerID);
    updateGeometry();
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
    return QSize(QScrollArea::sizeHint().width(), m_strip->sizeHint().height());
}

QSize OceanLayerRow::minimumSizeHint() const {
    return QSize(0, m_strip->sizeHint().height());
}

} // namespace tallix
