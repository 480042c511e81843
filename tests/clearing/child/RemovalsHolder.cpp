// Holds entries of a pending removals file as a second Tallix would, until its standard input
// closes or it is killed. Arguments: the file, then either "entry <aside> <inode>" (a folder its
// clearing is deleting) or "put-off <aside>" (its launch run, asked for and not started, which
// will take the entry of <aside>). Says "holding" on its standard output once the hold is made.
#include "core/files/FileLock.h"
#include "core/git/clearing/PendingRemovals.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <cstdio>
#include <unistd.h>

using namespace tallix;

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    if (arguments.size() < 4)
        return 2;
    const PendingRemovals pending(arguments[1]);
    const QString mode = arguments[2];
    const QString aside = arguments[3];
    std::function<void()> neverStarted;
    if (mode == QStringLiteral("entry") && arguments.size() == 5) {
        pending.hold(aside);
        if (pending.add({aside, arguments[4].toULongLong()}))
            return 4;
    } else if (mode == QStringLiteral("put-off") && arguments.size() == 4) {
        pending.finishOnce([&neverStarted](std::function<void()> start) { neverStarted = std::move(start); });
        // The run reserves what it will take on the pool, before it waits for its start.
        while (!FileLock::isHeld(pending.holdMark(aside)))
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    } else {
        return 2;
    }
    std::fputs("holding\n", stdout);
    std::fflush(stdout);
    QSocketNotifier closed(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&closed, &QSocketNotifier::activated, &app, [] { QCoreApplication::exit(0); });
    return app.exec();
}
