#pragma once
// A folder of the test's shown at another place through a FUSE daemon the test may stop, as a
// disk that stops answering.
#include "core/async/RunAside.h"

#include "support/AwaitTask.h"
#include "support/Mounts.h"

#include <QDir>
#include <QString>

#include <gtest/gtest.h>

namespace tallix::test {

// The folder share under root, seen at remote through a FUSE daemon the test may stop. Nothing
// cached: every look the kernel passes on reaches the daemon. Killed at the end, the daemon ends
// the mount: what waits on it gets an error and returns, which is awaited.
struct StoppableShare {
    explicit StoppableShare(const QString& root)
        : share(made(root + QStringLiteral("/share"))), remote(made(root + QStringLiteral("/remote"))),
          view(share, remote, {QStringLiteral("attr_timeout=0"), QStringLiteral("entry_timeout=0")}) {}
    ~StoppableShare() {
        view.killDaemon();
        // What waited on it has its answer.
        spinUntil([this] { return Aside::running(remote) == 0 && !Aside::asking(remote); });
    }
    static QString made(const QString& path) {
        EXPECT_TRUE(QDir().mkpath(path));
        return path;
    }

    const QString share;
    const QString remote;
    FuseView view;
};

} // namespace tallix::test
