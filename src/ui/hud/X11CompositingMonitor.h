#pragma once
// Compositing on X11: a compositing manager owns the selection _NET_WM_CM_S<n> of
// the screen it draws. The owner is read once, and XFixes reports every later change
// of owner (a compositor starting, quitting or crashing) as an event, so nothing polls.
#include <QAbstractNativeEventFilter>
#include <xcb/xcb.h>

#include "ui/hud/CompositingMonitor.h"

namespace tallix {

class X11CompositingMonitor : public CompositingMonitor, public QAbstractNativeEventFilter {
    Q_OBJECT
  public:
    // Watches the default screen of the application's X connection; answers false
    // without one.
    explicit X11CompositingMonitor(QObject* parent = nullptr);
    ~X11CompositingMonitor() override;

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

  private:
    bool hasOwner() const;

    xcb_connection_t* m_connection = nullptr;
    xcb_atom_t m_selection = XCB_ATOM_NONE;
    // An unmapped window of ours that the change events are reported to.
    xcb_window_t m_window = XCB_WINDOW_NONE;
    // Zero when the server has no XFixes: then only the first answer is known.
    uint8_t m_selectionNotifyType = 0;
};

} // namespace tallix
