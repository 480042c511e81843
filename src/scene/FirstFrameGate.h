#pragma once
// Holds start-up work back until the interface has shown its first frames. A render service's
// thread loads the GL driver when it starts, which holds the dynamic loader's locks for a quarter
// of a second and more; meanwhile every thread the main thread starts (Qt's painting spreads
// large fills over the thread pool) and every library it loads waits for it. Interface work that
// can follow the first frame (a second window) runs after it; background work runs once every
// shown window has shown its first frame, so the driver's load overlaps no first paint.
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <chrono>
#include <functional>
#include <vector>

namespace tallix {

class FirstFrameGate : public QObject {
    Q_OBJECT
  public:
    // Bounds every wait: a window that is never exposed holds nothing back for longer.
    static constexpr std::chrono::milliseconds defaultLongestWait{3000};

    // Main thread. Interface work: runs `call` in a later turn of the event loop, unless `context`
    // has gone: in the next one when a window has shown its first frame or none is shown, else
    // in the turn after the first exposure of a window (whose paint is then done).
    static void afterFirstFrame(QObject* context, std::function<void()> call);
    // Main thread. Background work: runs `call` in a later turn once the interface work above has
    // run and every shown window has shown its first frame (the next turn when none is shown).
    static void afterStartup(QObject* context, std::function<void()> call);

    // Main thread. The bound of every wait; a wait under way starts over with the new one. The
    // gate is one per process: a test that sets its own puts back the one it found.
    static std::chrono::milliseconds longestWait();
    static void setLongestWait(std::chrono::milliseconds wait);
    // Main thread. Whether the gate looks at the application's events for a window's exposure,
    // which it does only while something waits for one.
    static bool isFiltering();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    struct Waiting {
        QPointer<QObject> context;
        std::function<void()> call;
    };

    FirstFrameGate();
    static FirstFrameGate& instance();
    void add(std::vector<Waiting>& list, QObject* context, std::function<void()> call);
    void schedule();
    void check();
    void watch();
    void unwatch();
    static void run(std::vector<Waiting>& list);

    std::vector<Waiting> m_interface;
    std::vector<Waiting> m_background;
    bool m_watching = false;
    bool m_checkQueued = false;
    QTimer m_deadline;
};

} // namespace tallix
