#pragma once
// Holds work back until the interface has shown its first frame. A render service's thread
// loads the GL driver when it starts, which holds the dynamic loader's locks for a quarter of a
// second and more; meanwhile every thread the main thread starts (Qt's painting spreads large
// fills over the thread pool) and every library it loads waits for it. Started after the first
// frame, the load overlaps no first paint.
#include <QObject>
#include <QPointer>

#include <functional>
#include <vector>

namespace tallix {

class FirstFrameGate : public QObject {
    Q_OBJECT
  public:
    // Main thread. Runs `call` in a later turn of the event loop, unless `context` has gone: in
    // the next one when a window has been exposed already or none is shown (no GUI, tests), else
    // in the turn after the first exposure of a window, whose paint is then done.
    static void afterFirstFrame(QObject* context, std::function<void()> call);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    struct Waiting {
        QPointer<QObject> context;
        std::function<void()> call;
    };

    static FirstFrameGate& instance();
    // A shown window, none of them exposed yet.
    static bool awaitsFirstFrame();
    void wait(QObject* context, std::function<void()> call);
    void open();

    std::vector<Waiting> m_waiting;
    bool m_watching = false;
};

} // namespace tallix
