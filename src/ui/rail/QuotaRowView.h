#pragma once
// One usage limit as one 76 × 84 tile of the HUD rail: a ring of one or two arcs around the
// tool's icon (primary window inside, secondary outside), a countdown tag per window, a
// breathing ring light while an agent session of the tool is active, and a red pulse while a
// window is nearly used up. A click on the icon opens the tool or the agent's task; hover is
// reported with the tile's frame so the rail can show the detail card.
//
// The row only draws what it is given. Its timers run only while it is on screen: the
// countdown tags refresh once a minute (when some window has a reset time), and the pulse and
// ring light animate at most every 0.05 s unless Reduce Motion is on.
//
// The row reports the end of its hover when hidden; hide a row before deleting it, since a
// row destroyed with its parent does not call back into a half-destroyed owner.
#include "core/agents/CodexAgentPhase.h"
#include "core/appearance/AppearanceSource.h"
#include "core/async/Clock.h"
#include "core/domain/AIToolDescriptor.h"
#include "core/domain/QuotaSnapshot.h"
#include "core/usage/QuotaSeverity.h"
#include "ui/drawing/PlainToolTip.h"
#include "ui/rail/AnimationTimeline.h"

#include <QImage>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QAbstractButton;
class QHelpEvent;

namespace tallix {

class CountdownTag;

class QuotaRowView : public QWidget {
    Q_OBJECT
  public:
    static constexpr QSize rowSize{76, 84};

    struct Fields {
        QuotaSnapshot snapshot;
        bool showsResetCredits = false;
        CodexAgentPhase agentPhase = CodexAgentPhase::idle;
        std::optional<QString> agentTaskID;
    };

    struct Actions {
        std::function<void(const AIToolDescriptor&)> openTool;
        std::function<void(const QString& taskID)> openAgentTask;
        // Hover start (true) or end (false), with the row's frame in its window.
        std::function<void(bool hovered, const QRect& frame)> onDetailHoverChanged;
        // Where a help text of the row goes (global), given its size and the row's frame in
        // its window; at the pointer without it or when it gives nothing.
        PlainToolTip::Placement placeHelp;
    };

    QuotaRowView(Fields fields, Actions actions, AppearanceSource* appearance = nullptr,
                 std::shared_ptr<Clock> clock = Clock::live(), QWidget* parent = nullptr);

    // New data for the same limit (the rail keeps a row per snapshot id).
    void setFields(Fields fields);
    const Fields& fields() const { return m_fields; }

    // The tool with the snapshot's own name, symbol and page.
    const AIToolDescriptor& descriptor() const { return m_descriptor; }
    QuotaSeverity primarySeverity() const;
    std::optional<QuotaSeverity> secondarySeverity() const;

    // "Codex task" for ChatGPT, else the tool name and " session".
    QString sessionNoun() const;
    // The tooltip and accessible name of the icon button, and the ring's tooltip (empty when idle).
    QString buttonToolTip() const;
    QString buttonAccessibleName() const;
    QString ringToolTip() const;
    // Everything the row says, in one sentence, at the clock's current time.
    QString accessibilitySummary() const;

    // The ring light's diameter; nothing when no light is drawn.
    std::optional<double> ringLightDiameter() const;

    bool isHovered() const { return m_isHovered; }
    QRect rowFrame() const { return m_rowFrame; }
    // Whether the per-frame and the once-a-minute timers are running.
    bool isAnimating() const { return m_animation.isRunning(); }
    bool isCountdownRunning() const { return m_countdown.isRunning(); }

    // Opens the agent's task when a session is active and its id known, else the tool.
    void performPrimaryAction();

    // The centre of the rings, in the row's coordinates.
    QPointF ringCentre() const;
    QList<CountdownTag*> tags() const;
    QAbstractButton* toolButton() const;

    QSize sizeHint() const override { return rowSize; }

  protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void rebuild();
    // The still parts: each window's track, arc and glow, and the icon over the primary.
    void renderLayers(qreal ratio);
    void refreshCountdown();
    void layoutContent();
    void updateTimelines();
    void observeAncestors();
    void frameMaybeChanged();
    void reportHover(bool hovered);
    void showHelp(const QString& markup, const QHelpEvent& help, QWidget* widget, const QRect& rect);
    bool showsRingLight() const;
    bool hasCriticalWindow() const;
    double contentTop() const;

    Fields m_fields;
    Actions m_actions;
    AppearanceSource* m_appearance;
    std::shared_ptr<Clock> m_clock;
    AIToolDescriptor m_descriptor;
    bool m_hasDescriptor = false;
    std::optional<QImage> m_picture;
    QAbstractButton* m_button = nullptr;
    CountdownTag* m_primaryTag = nullptr;
    CountdownTag* m_secondaryTag = nullptr;
    AnimationTimeline m_animation;
    AnimationTimeline m_countdown;
    QList<QPointer<QWidget>> m_observedAncestors;
    // Drawn once per change of data, colours or pixel ratio; the frames of the animations only
    // add the pulse and the ring light around them. Null when they need drawing again.
    QImage m_secondaryLayer;
    QImage m_primaryLayer;
    bool m_isHovered = false;
    bool m_onScreen = false;
    QRect m_rowFrame;
};

} // namespace tallix
