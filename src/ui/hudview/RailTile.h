#pragma once
// A 64 × 53 tile under the rail's limits: a click opens what the tile is about, and the
// hover is reported with the tile's frame in its window, again whenever that frame moves
// while hovered, and as ended when the tile leaves the screen. Its help text goes where the
// owner places it.
#include "ui/cards/CardAccessibility.h"
#include "ui/drawing/PlainToolTip.h"

#include <QRect>
#include <QWidget>

#include <functional>
#include <optional>

namespace tallix {

class RailTile : public QWidget, public CardAccessibility::Pressable {
    Q_OBJECT
  public:
    static constexpr QSize tileSize{64, 53};

    struct Actions {
        std::function<void()> open;
        std::function<void(bool hovered, const QRect& frame)> onHoverChanged;
        // Where the tile's help text goes (global), given its size and the tile's frame in its
        // window; at the pointer without it or when it gives nothing.
        PlainToolTip::Placement placeHelp;
    };

    explicit RailTile(Actions actions, QWidget* parent = nullptr);

    bool isHovered() const { return m_isHovered; }
    QRect frame() const { return m_frame; }

    QSize sizeHint() const override { return tileSize; }

    // Opens what the tile is about, as a click does.
    void press() override;

  protected:
    bool event(QEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

  private:
    void setHovered(bool hovered);
    void frameMaybeChanged();

    Actions m_actions;
    bool m_isHovered = false;
    bool m_onScreen = false;
    QRect m_frame;
};

} // namespace tallix
