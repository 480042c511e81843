#pragma once
// Helpers shared by the codex tests: running coroutines side by side, waiting for the
// event loop, and starting the stand-in app-server.
#include "core/codex/JSONRPCConnection.h"
#include "core/codex/JSONRPCError.h"
#include "core/codex/ProcessLineTransport.h"
#include "core/domain/QuotaSnapshot.h"
#include "core/json/JSONValue.h"
#include "support/AwaitTask.h"
#include "support/ProcessChecks.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <qcoro/qcorotask.h>

#include <csignal>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

namespace tallix::test {

// A task's outcome, filled in when it finishes; lets a test run several at once.
template <class T> struct Captured {
    bool done = false;
    std::optional<T> value;
    std::exception_ptr error;
};

template <class T> QCoro::Task<void> captureInto(QCoro::Task<T> task, std::shared_ptr<Captured<T>> into) {
    try {
        into->value.emplace(co_await task);
    } catch (...) {
        into->error = std::current_exception();
    }
    into->done = true;
}

template <class T> std::shared_ptr<Captured<T>> capture(QCoro::Task<T> task) {
    auto into = std::make_shared<Captured<T>>();
    captureInto(std::move(task), into);
    return into;
}

struct CapturedVoid {
    bool done = false;
    std::exception_ptr error;
};

inline QCoro::Task<void> captureVoidInto(QCoro::Task<void> task, std::shared_ptr<CapturedVoid> into) {
    try {
        co_await task;
    } catch (...) {
        into->error = std::current_exception();
    }
    into->done = true;
}

inline std::shared_ptr<CapturedVoid> captureVoid(QCoro::Task<void> task) {
    auto into = std::make_shared<CapturedVoid>();
    captureVoidInto(std::move(task), into);
    return into;
}

// Spins the event loop until the condition holds or the hang guard passes (it only keeps a broken
// test from hanging; nothing is measured).
inline bool waitUntil(const std::function<bool()>& condition, int deadlineMs = hangGuardMs) {
    QDeadlineTimer deadline(deadlineMs);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

inline std::optional<JSONRPCError::Kind> errorKind(const std::exception_ptr& error) {
    return readError<JSONRPCError>(error, &JSONRPCError::kind);
}

inline QString fakeServerPath() {
    return QStringLiteral(TALLIX_FAKE_APP_SERVER);
}

// The stand-in app-server with its log and launch counter in a folder of its own.
struct FakeServer {
    QTemporaryDir dir;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();

    FakeServer() {
        environment.insert(QStringLiteral("FAKE_LOG"), logPath());
        environment.insert(QStringLiteral("FAKE_LAUNCHES"), dir.filePath(QStringLiteral("launches")));
    }
    QString logPath() const { return dir.filePath(QStringLiteral("log")); }
    QStringList loggedLines() const {
        QFile file(logPath());
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
    }
    int launches() const { return int(QFileInfo(dir.filePath(QStringLiteral("launches"))).size()); }

    std::unique_ptr<ProcessLineTransport> transport(ProcessLineTransport::Options options = {}) const {
        if (!options.environment)
            options.environment = environment;
        return std::make_unique<ProcessLineTransport>([] { return std::optional<QString>(fakeServerPath()); },
                                                      QStringList{}, options);
    }
};

} // namespace tallix::test

namespace tallix::test {

// Stops the connection and waits until its child has gone, so none outlives the test.
inline void stopAndReap(JSONRPCConnection& connection) {
    auto* transport = qobject_cast<ProcessLineTransport*>(connection.transport());
    const qint64 pid = transport ? transport->processId() : 0;
    test::await(connection.stop());
    waitUntil([pid] { return processGone(pid); });
    QCoreApplication::processEvents(); // lets the finished child's object go
}

// The value the text holds; an empty value when it is not JSON.
inline JSONValue json(const QByteArray& text) {
    return JSONValue::parse(text).value_or(JSONValue());
}

inline QStringList snapshotIDs(const QList<QuotaSnapshot>& snapshots) {
    QStringList list;
    for (const auto& s : snapshots)
        list.append(s.id);
    return list;
}

} // namespace tallix::test
