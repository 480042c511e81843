#pragma once
// The HUD panel's content: the full rail while a compositing manager draws translucent
// windows, the simple rail while none does, switched as compositing starts or stops.
#include "ui/hudview/HUDViewInputs.h"

#include <QPointer>
#include <QWidget>

#include <functional>

namespace tallix {

class CompositingMonitor;
class HUDView;
class LegacyHUDView;

class HUDRootView : public QWidget {
    Q_OBJECT
  public:
    // The monitor must outlive this view. configureRail is called with each full rail made
    // (for wiring that the inputs do not carry, such as the update status).
    HUDRootView(HUDViewInputs inputs, CompositingMonitor* compositing,
                std::function<void(HUDView*)> configureRail = {}, QWidget* parent = nullptr);
    ~HUDRootView() override;

    bool showsFullRail() const { return m_fullRail != nullptr; }
    HUDView* fullRail() const { return m_fullRail; }
    LegacyHUDView* legacyRail() const { return m_legacyRail; }
    QWidget* current() const;

    QSize sizeHint() const override;

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    void showRail(bool compositing);

    HUDViewInputs m_inputs;
    std::function<void(HUDView*)> m_configureRail;
    HUDView* m_fullRail = nullptr;
    LegacyHUDView* m_legacyRail = nullptr;
};

} // namespace tallix
