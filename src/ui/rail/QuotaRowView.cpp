#include "ui/rail/QuotaRowView.h"
#include "core/format/Formatting.h"
#include "core/usage/ResetRemainingText.h"
#include "ui/drawing/PaintRatio.h"
#include "ui/drawing/PlainToolTip.h"
#include "ui/drawing/SystemColors.h"
#include "ui/icons/AIToolIcon.h"
#include "ui/rail/AgentPhaseStyle.h"
#include "ui/rail/AgentStatusRingLight.h"
#include "ui/rail/CountdownTag.h"
#include "ui/rail/QuotaArc.h"
#include "ui/rail/RailAccessibility.h"

#include <QAbstractButton>
#include <QEnterEvent>
#include <QHelpEvent>
#include <QPainter>
#include <QToolTip>

#include <cmath>

namespace tallix {

namespace {

constexpr double ringFrame = 60;
constexpr double tagGap = 4;
constexpr double iconSize = 23;
constexpr double primaryDiameter = 46;
constexpr double primaryLineWidth = 4;
constexpr double secondaryDiameter = 58;
constexpr double secondaryLineWidth = 3;

// The icon's button: a circle over the ring that takes clicks and carries its own tooltip and
// name. It draws nothing; the row paints the icon beneath it.
class RingButton : public QAbstractButton {
  public:
    explicit RingButton(QWidget* parent) : QAbstractButton(parent) {
        setFocusPolicy(Qt::NoFocus);
        setAttribute(Qt::WA_TranslucentBackground);
        const int side = static_cast<int>(ringFrame);
        resize(side, side);
        // Outside the circle, clicks and tooltips belong to the ring behind.
        setMask(QRegion(0, 0, side, side, QRegion::Ellipse));
    }

  protected:
    void paintEvent(QPaintEvent*) override {}
    bool hitButton(const QPoint& pos) const override {
        const QPointF offset = QPointF(pos) - QRectF(rect()).center();
        return offset.x() * offset.x() + offset.y() * offset.y() <= (ringFrame / 2) * (ringFrame / 2);
    }
};

} // namespace

QuotaRowView::QuotaRowView(Fields fields, Actions actions, AppearanceSource* appearance,
                           std::shared_ptr<Clock> clock, QWidget* parent)
    : QWidget(parent), m_fields(std::move(fields)), m_actions(std::move(actions)),
      m_appearance(appearance ? appearance : AppearanceSource::shared()), m_clock(std::move(clock)),
      m_animation(this, m_clock, AnimationTimeline::frameInterval, [this] { update(); }),
      m_countdown(this, m_clock, AnimationTimeline::countdownInterval, [this] { refreshCountdown(); }) {
    RailAccessibility::install();
    setFixedSize(rowSize);
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::NoFocus);
    m_button = new RingButton(this);
    connect(m_button, &QAbstractButton::clicked, this, &QuotaRowView::performPrimaryAction);
    m_primaryTag = new CountdownTag(m_appearance, this);
    m_secondaryTag = new CountdownTag(m_appearance, this);
    // Their help texts are placed by the row, like its own.
    for (QWidget* part : {static_cast<QWidget*>(m_button), static_cast<QWidget*>(m_primaryTag),
                          static_cast<QWidget*>(m_secondaryTag)})
        part->installEventFilter(this);
    connect(m_appearance, &AppearanceSource::changed, this, [this] {
        m_primaryLayer = QImage();
        updateTimelines();
        update();
    });
    rebuild();
}

void QuotaRowView::setFields(Fields fields) {
    m_fields = std::move(fields);
    rebuild();
}

QuotaSeverity QuotaRowView::primarySeverity() const {
    return quotaSeverity(m_fields.snapshot.remainingPercent);
}

std::optional<QuotaSeverity> QuotaRowView::secondarySeverity() const {
    return tallix::secondarySeverity(m_fields.snapshot);
}

QString QuotaRowView::sessionNoun() const {
    if (m_fields.snapshot.toolID == AIToolID::chatGPT())
        return QStringLiteral("Codex task");
    return m_descriptor.name + QStringLiteral(" session");
}

QString QuotaRowView::buttonToolTip() const {
    if (m_fields.agentTaskID)
        return QStringLiteral("Open ") + sessionNoun() + QStringLiteral(" · ") +
               AgentPhaseStyle::title(m_fields.agentPhase);
    return QStringLiteral("Open ") + m_descriptor.name;
}

QString QuotaRowView::buttonAccessibleName() const {
    if (m_fields.agentTaskID)
        return QStringLiteral("Open ") + sessionNoun();
    return QStringLiteral("Open ") + m_descriptor.name;
}

QString QuotaRowView::ringToolTip() const {
    if (m_fields.agentPhase == CodexAgentPhase::idle)
        return {};
    return m_descriptor.name + QStringLiteral(" sessions · ") + AgentPhaseStyle::title(m_fields.agentPhase);
}

QString QuotaRowView::accessibilitySummary() const {
    const QuotaSnapshot& s = m_fields.snapshot;
    const QDateTime now = m_clock->now();
    QString summary = m_descriptor.name + QStringLiteral(", ") + s.displayName + QStringLiteral(", ") +
                      s.primaryWindow().typeTag() + QStringLiteral(" window, ") +
                      Formatting::wholePercent(s.remainingPercent) + QStringLiteral(" percent remaining, ") +
                      ResetRemainingText::accessibilityLabel(s.resetAt, now);
    if (s.secondaryWindow) {
        const QuotaWindowSnapshot& w = *s.secondaryWindow;
        summary += QStringLiteral(", ") + w.typeTag() + QStringLiteral(" window, ") +
                   Formatting::wholePercent(w.remainingPercent) + QStringLiteral(" percent remaining, ") +
                   ResetRemainingText::accessibilityLabel(w.resetAt, now);
    }
    if (m_fields.agentPhase != CodexAgentPhase::idle)
        summary += QStringLiteral(", ") + m_descriptor.name + QStringLiteral(" sessions ") +
                   AgentPhaseStyle::title(m_fields.agentPhase);
    return summary;
}

bool QuotaRowView::showsRingLight() const {
    return m_fields.agentPhase != CodexAgentPhase::idle && m_fields.snapshot.remainingPercent > 10 &&
           secondarySeverity() != QuotaSeverity::critical;
}

std::optional<double> QuotaRowView::ringLightDiameter() const {
    if (!showsRingLight())
        return std::nullopt;
    // The outermost ring's diameter and line width, and 3 points of air.
    if (m_fields.snapshot.secondaryWindow)
        return secondaryDiameter + secondaryLineWidth + 3;
    return primaryDiameter + primaryLineWidth + 3;
}

bool QuotaRowView::hasCriticalWindow() const {
    return primarySeverity() == QuotaSeverity::critical || secondarySeverity() == QuotaSeverity::critical;
}

void QuotaRowView::performPrimaryAction() {
    if (m_fields.agentPhase != CodexAgentPhase::idle && m_fields.agentTaskID) {
        if (m_actions.openAgentTask)
            m_actions.openAgentTask(*m_fields.agentTaskID);
        return;
    }
    if (m_actions.openTool)
        m_actions.openTool(m_descriptor);
}

double QuotaRowView::contentTop() const {
    const double tagHeight = m_fields.snapshot.secondaryWindow ? 16 : 20;
    return (rowSize.height() - (ringFrame + tagGap + tagHeight)) / 2;
}

QPointF QuotaRowView::ringCentre() const {
    return QPointF(rowSize.width() / 2.0, contentTop() + ringFrame / 2);
}

QList<CountdownTag*> QuotaRowView::tags() const {
    if (m_fields.snapshot.secondaryWindow)
        return {m_primaryTag, m_secondaryTag};
    return {m_primaryTag};
}

QAbstractButton* QuotaRowView::toolButton() const {
    return m_button;
}

void QuotaRowView::rebuild() {
    const AIToolDescriptor descriptor = AIToolDescriptor::descriptor(m_fields.snapshot);
    // Pictures are looked up when the tool changes and when the row comes on screen.
    if (!m_hasDescriptor || descriptor != m_descriptor) {
        m_descriptor = descriptor;
        m_hasDescriptor = true;
        m_picture = AIToolIcon::monochromeImage(m_descriptor);
    }

    PlainToolTip::set(m_button, buttonToolTip());
    m_button->setAccessibleName(buttonAccessibleName());

    const QuotaSnapshot& s = m_fields.snapshot;
    const QDateTime now = m_clock->now();
    std::optional<int> credits;
    if (m_fields.showsResetCredits && s.availableResetCount && *s.availableResetCount > 0)
        credits = s.availableResetCount;
    const bool condensed = s.secondaryWindow.has_value();
    m_primaryTag->setContent({s.resetAt, credits, condensed, primarySeverity()}, now);
    if (s.secondaryWindow)
        m_secondaryTag->setContent({s.secondaryWindow->resetAt, std::nullopt, true,
                                    quotaSeverity(s.secondaryWindow->remainingPercent)},
                                   now);
    m_secondaryTag->setVisible(condensed);
    layoutContent();
    updateTimelines();
    RailAccessibility::notifyNameChanged(this);
    m_primaryLayer = QImage();
    update();
}

void QuotaRowView::refreshCountdown() {
    const QDateTime now = m_clock->now();
    m_primaryTag->setNow(now);
    if (m_fields.snapshot.secondaryWindow)
        m_secondaryTag->setNow(now);
    layoutContent();
    RailAccessibility::notifyNameChanged(this);
}

void QuotaRowView::layoutContent() {
    const double top = contentTop();
    m_button->move(static_cast<int>(std::lround((rowSize.width() - ringFrame) / 2)),
                   static_cast<int>(std::lround(top)));
    const QList<CountdownTag*> shown = tags();
    int total = 0;
    for (CountdownTag* tag : shown)
        total += tag->sizeHint().width();
    total += static_cast<int>(tagGap) * (static_cast<int>(shown.size()) - 1);
    int x = (rowSize.width() - total) / 2;
    const int y = static_cast<int>(std::lround(top + ringFrame + tagGap));
    for (CountdownTag* tag : shown) {
        tag->setGeometry(QRect(QPoint(x, y), tag->sizeHint()));
        x += tag->width() + static_cast<int>(tagGap);
    }
}

void QuotaRowView::updateTimelines() {
    const bool moving =
        hasCriticalWindow() ||
        (showsRingLight() &&
         AgentStatusRingLight(m_fields.agentPhase, 0, false).animates(m_appearance->reduceMotion()));
    m_animation.setRunning(m_onScreen && moving && !m_appearance->reduceMotion());
    const QuotaSnapshot& s = m_fields.snapshot;
    const bool hasResetTime = s.resetAt || (s.secondaryWindow && s.secondaryWindow->resetAt);
    if (m_onScreen && hasResetTime && !m_countdown.isRunning()) {
        // Back on screen: the texts may be minutes old.
        refreshCountdown();
    }
    m_countdown.setRunning(m_onScreen && hasResetTime);
}

void QuotaRowView::renderLayers(qreal ratio) {
    const ColorScheme scheme = m_appearance->colorScheme();
    const QPointF centre = ringCentre();
    const QuotaSnapshot& s = m_fields.snapshot;
    const QColor trackColour = SystemColors::secondary(scheme);
    auto blank = [&] {
        QImage image(rowSize * ratio, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(ratio);
        image.fill(Qt::transparent);
        return image;
    };

    m_secondaryLayer = QImage();
    if (s.secondaryWindow) {
        m_secondaryLayer = blank();
        QPainter painter(&m_secondaryLayer);
        painter.setRenderHint(QPainter::Antialiasing);
        const QuotaSeverity severity = quotaSeverity(s.secondaryWindow->remainingPercent);
        QuotaArc::paintTrack(
            painter, centre, secondaryDiameter, secondaryLineWidth,
            SystemColors::withOpacity(trackColour, severity == QuotaSeverity::critical ? 0 : 0.14));
        QuotaArc::paintArc(painter, centre, secondaryDiameter, secondaryLineWidth,
                           s.secondaryWindow->remainingPercent, severity, scheme);
    }

    m_primaryLayer = blank();
    QPainter painter(&m_primaryLayer);
    painter.setRenderHint(QPainter::Antialiasing);
    QuotaArc::paintTrack(painter, centre, primaryDiameter, primaryLineWidth,
                         SystemColors::withOpacity(trackColour, s.remainingPercent <= 10 ? 0 : 0.18));
    QuotaArc::paintArc(painter, centre, primaryDiameter, primaryLineWidth, s.remainingPercent,
                       primarySeverity(), scheme);
    const QRectF iconSquare(centre.x() - iconSize / 2, centre.y() - iconSize / 2, iconSize, iconSize);
    AIToolIcon::paint(painter, iconSquare, m_descriptor, m_picture,
                      AIToolIcon::Style{SystemColors::primary(scheme), true,
                                        AgentPhaseStyle::statusColor(m_fields.agentPhase),
                                        SystemColors::windowBackground(scheme)});
}

void QuotaRowView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const qreal ratio = PaintRatio::of(painter);
    if (m_primaryLayer.isNull() || m_primaryLayer.devicePixelRatio() != ratio)
        renderLayers(ratio);

    const ColorScheme scheme = m_appearance->colorScheme();
    const bool reduceMotion = m_appearance->reduceMotion();
    const double t = AnimationTimeline::referenceSeconds(m_clock->now());
    const QPointF centre = ringCentre();
    const QuotaSnapshot& s = m_fields.snapshot;

    // Back to front: the ring light, then each window's pulse behind its own ring.
    if (const auto diameter = ringLightDiameter())
        AgentStatusRingLight(m_fields.agentPhase, *diameter, m_isHovered)
            .paint(painter, centre, t, reduceMotion);
    const double pulse = reduceMotion ? 1 : QuotaArc::pulsePhase(t);
    if (s.secondaryWindow) {
        if (quotaSeverity(s.secondaryWindow->remainingPercent) == QuotaSeverity::critical)
            QuotaArc::paintPulse(painter, centre, secondaryDiameter, secondaryLineWidth,
                                 s.secondaryWindow->remainingPercent, scheme, pulse);
        painter.drawImage(QPointF(0, 0), m_secondaryLayer);
    }
    if (primarySeverity() == QuotaSeverity::critical)
        QuotaArc::paintPulse(painter, centre, primaryDiameter, primaryLineWidth, s.remainingPercent, scheme,
                             pulse);
    painter.drawImage(QPointF(0, 0), m_primaryLayer);
}

void QuotaRowView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    m_onScreen = true;
    // The tool's application may have been installed while the row was away.
    m_picture = AIToolIcon::monochromeImage(m_descriptor);
    m_primaryLayer = QImage();
    observeAncestors();
    frameMaybeChanged();
    updateTimelines();
}

void QuotaRowView::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    const bool wasOnScreen = m_onScreen;
    m_onScreen = false;
    updateTimelines();
    if (wasOnScreen && m_actions.onDetailHoverChanged)
        m_actions.onDetailHoverChanged(false, m_rowFrame);
}

void QuotaRowView::enterEvent(QEnterEvent* event) {
    QWidget::enterEvent(event);
    reportHover(true);
}

void QuotaRowView::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    reportHover(false);
}

void QuotaRowView::reportHover(bool hovered) {
    if (hovered == m_isHovered)
        return;
    m_isHovered = hovered;
    update(); // the ring light brightens
    if (m_actions.onDetailHoverChanged)
        m_actions.onDetailHoverChanged(hovered, m_rowFrame);
}

void QuotaRowView::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    frameMaybeChanged();
}

bool QuotaRowView::event(QEvent* event) {
    switch (event->type()) {
    case QEvent::ToolTip: {
        // Over the ring group (outside the icon's circle, which has its own tooltip).
        auto* help = static_cast<QHelpEvent*>(event);
        const QPointF centre = ringCentre();
        const QRectF ring(centre.x() - ringFrame / 2, centre.y() - ringFrame / 2, ringFrame, ringFrame);
        const QString tip = ringToolTip();
        if (ring.contains(help->pos()) && !tip.isEmpty()) {
            showHelp(PlainToolTip::markup(tip), *help, this, ring.toAlignedRect());
        } else {
            QToolTip::hideText();
            event->ignore();
        }
        return true;
    }
    case QEvent::ParentChange:
        observeAncestors();
        frameMaybeChanged();
        break;
    default:
        break;
    }
    return QWidget::event(event);
}

void QuotaRowView::observeAncestors() {
    for (const QPointer<QWidget>& ancestor : std::as_const(m_observedAncestors)) {
        if (ancestor)
            ancestor->removeEventFilter(this);
    }
    m_observedAncestors.clear();
    // A scroll area moves the rows' container, not the rows: watch every ancestor below the
    // window, whose own moves leave window coordinates alone.
    for (QWidget* ancestor = parentWidget(); ancestor && !ancestor->isWindow();
         ancestor = ancestor->parentWidget()) {
        ancestor->installEventFilter(this);
        m_observedAncestors.append(ancestor);
    }
}

bool QuotaRowView::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Move || event->type() == QEvent::Resize)
        frameMaybeChanged();
    if (event->type() == QEvent::ToolTip && watched != this && watched->parent() == this) {
        auto* part = static_cast<QWidget*>(watched);
        if (!part->toolTip().isEmpty()) {
            showHelp(part->toolTip(), *static_cast<QHelpEvent*>(event), part, {});
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void QuotaRowView::showHelp(const QString& markup, const QHelpEvent& help, QWidget* widget,
                            const QRect& rect) {
    PlainToolTip::showPlaced(markup, help.globalPos(), widget, rect, m_actions.placeHelp, m_rowFrame);
}

void QuotaRowView::frameMaybeChanged() {
    const QRect frame(mapTo(window(), QPoint(0, 0)), size());
    if (frame == m_rowFrame)
        return;
    m_rowFrame = frame;
    if (m_isHovered && m_actions.onDetailHoverChanged)
        m_actions.onDetailHoverChanged(true, m_rowFrame);
}

} // namespace tallix
