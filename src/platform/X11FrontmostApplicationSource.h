#pragma once
// The frontmost application on X11: the window manager's _NET_ACTIVE_WINDOW, its
// _NET_WM_PID and that process's executable. Watched through PropertyNotify on the root
// window and XInput2 raw button presses, on a connection of its own; nothing is polled.
// On any other window system start() fails and nothing is reported.
#include "core/system/FrontmostApplicationSource.h"

#include <QPoint>

#include <cstdint>
#include <functional>

class QSocketNotifier;
struct xcb_connection_t;

namespace tallix {

class X11FrontmostApplicationSource final : public FrontmostApplicationSource {
    Q_OBJECT
  public:
    explicit X11FrontmostApplicationSource(QObject* parent = nullptr);
    ~X11FrontmostApplicationSource() override;

    // Watches the display Qt uses; false when that is no X11 display.
    bool start() override;
    void stop() override;

    // Whether a raw button press is being watched (XInput 2 is there).
    bool watchesPresses() const { return m_inputOpcode != 0; }

    // True when one of Tallix's own windows is under this point of the screen (in
    // device pixels): presses there count for nothing.
    std::function<bool(QPoint)> isOwnWindowAt;

  private:
    void readEvents();
    void reportActiveWindow();
    void onPress();

    xcb_connection_t* m_connection = nullptr;
    QSocketNotifier* m_notifier = nullptr;
    std::uint32_t m_root = 0;
    std::uint32_t m_activeWindowAtom = 0;
    std::uint32_t m_pidAtom = 0;
    std::uint8_t m_inputOpcode = 0;
};

} // namespace tallix
