#pragma once
// Tells when the pointer touches one edge of a display, without asking the X server
// where the pointer is: an invisible, input-only strip along that edge, kept above
// every window, reports the pointer's entry. What a hidden docked panel waits on, so
// the process sleeps while the pointer is elsewhere.
#include <functional>
#include <memory>

#include <QAbstractNativeEventFilter>
#include <QObject>
#include <QRect>
#include <xcb/xcb.h>

#include "core/settings/MagnetEdge.h"

namespace tallix {

class X11EdgeWatch : public QObject, public QAbstractNativeEventFilter {
  public:
    // Null off X11. touched is called from the event loop, never from inside the watch's own
    // event handling, so it may drop the watch.
    static std::unique_ptr<QObject> make(MagnetEdge edge, QRect fullFrame, std::function<void()> touched);
    ~X11EdgeWatch() override;

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

  private:
    X11EdgeWatch(xcb_connection_t* c, xcb_window_t window, std::function<void()> touched);

    xcb_connection_t* m_c;
    xcb_window_t m_window;
    std::function<void()> m_touched;
};

} // namespace tallix
