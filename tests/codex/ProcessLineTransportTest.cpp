#include "CodexTestSupport.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace tallix;
using namespace tallix::test;

namespace {

// Collects what a transport emits.
struct Lines {
    QStringList lines;
    std::optional<LineTransport::EndReason> end;

    explicit Lines(LineTransport& transport) {
        QObject::connect(&transport, &LineTransport::lineReceived, &transport,
                         [this](const QString& line) { lines.append(line); });
        QObject::connect(&transport, &LineTransport::linesEnded, &transport,
                         [this](LineTransport::EndReason reason) { end = reason; });
    }
};

std::unique_ptr<ProcessLineTransport> programTransport(const QString& program, QStringList arguments,
                                                       ProcessLineTransport::Options options = {}) {
    return std::make_unique<ProcessLineTransport>([program] { return std::optional<QString>(program); },
                                                  std::move(arguments), options);
}

QString request(qint64 id, const char* method, const char* params = "null") {
    return QStringLiteral(R"({"id":%1,"method":"%2","params":%3})").arg(id).arg(method, params);
}

} // namespace

TEST(ProcessLineTransport, CutsOutputIntoLines) {
    struct Case {
        const char* output; // a printf format
        QStringList lines;
    };
    const Case cases[] = {
        {"A\\nB", {"A"}},               // bytes after the last line feed are no line
        {"\\n\\nA\\r\\n", {"A\r"}},     // empty lines dropped, carriage return kept
        {"\\xff\\xfe\\nok\\n", {"ok"}}, // a line that is not UTF-8 is skipped
        {"caf\\xc3\\xa9\\n", {QString::fromUtf8("caf\u00e9")}},
    };
    for (const Case& c : cases) {
        auto transport = programTransport("/usr/bin/printf", {c.output});
        Lines seen(*transport);
        test::await(transport->start());
        ASSERT_TRUE(waitUntil([&] { return seen.end.has_value(); })) << c.output;
        EXPECT_EQ(seen.lines, c.lines) << c.output;
        EXPECT_EQ(*seen.end, LineTransport::EndReason::closed);
        EXPECT_FALSE(transport->isReading());
        test::await(transport->stop());
    }
}

TEST(ProcessLineTransport, WritesLinesAndReadsLongAndSplitOnes) {
    FakeServer server;
    auto transport = server.transport();
    Lines seen(*transport);
    test::await(transport->start());

    // Much longer than one read, and a character cut between two writes.
    test::await(transport->write(request(1, "big", R"({"size": 300000})")));
    test::await(transport->write(request(2, "split")));
    ASSERT_TRUE(waitUntil([&] { return seen.lines.size() >= 3; }));
    EXPECT_EQ(seen.lines[0].size(), 300000 + 33);
    EXPECT_EQ(seen.lines[1], R"({"id":1,"result":"after big"})");
    EXPECT_EQ(seen.lines[2], QString::fromUtf8("{\"id\":2,\"result\":\"caf\u00e9\"}"));
    test::await(transport->stop());

    // The transport adds exactly one line feed: cat sends the line back unchanged.
    auto cat = programTransport("/bin/cat", {});
    Lines echoed(*cat);
    test::await(cat->start());
    test::await(cat->write("abc"));
    ASSERT_TRUE(waitUntil([&] { return !echoed.lines.isEmpty(); }));
    EXPECT_EQ(echoed.lines, QStringList{"abc"});
    test::await(cat->stop());
}

TEST(ProcessLineTransport, StandardErrorNeverBlocksNorReachesLines) {
    FakeServer server;
    auto transport = server.transport();
    Lines seen(*transport);
    test::await(transport->start());
    // Far more than a pipe holds: a child whose standard error nobody drains would block here.
    test::await(transport->write(request(1, "stderr", "1048576")));
    ASSERT_TRUE(waitUntil([&] { return !seen.lines.isEmpty(); }));
    EXPECT_EQ(seen.lines, QStringList{R"({"id":1,"result":"after stderr"})"});
    test::await(transport->stop());
}

TEST(ProcessLineTransport, OverlongLineEndsTheStreamAndStopsTheChild) {
    FakeServer server;
    auto transport = server.transport();
    Lines seen(*transport);
    test::await(transport->start());
    const qint64 pid = transport->processId();
    // A line that never ends, beyond the 8 MiB bound.
    test::await(transport->write(request(1, "big", R"({"size": 9437184, "unterminated": true})")));
    ASSERT_TRUE(waitUntil([&] { return seen.end.has_value(); }));
    EXPECT_EQ(*seen.end, LineTransport::EndReason::lineTooLong);
    EXPECT_TRUE(seen.lines.isEmpty());
    EXPECT_TRUE(waitUntil([&] { return processGone(pid); }));
    test::await(transport->stop());
}

TEST(ProcessLineTransport, StartStopLifecycle) {
    // Nothing found: disconnected, and nothing held.
    ProcessLineTransport missing([] { return std::optional<QString>(); }, {});
    try {
        test::await(missing.start());
        FAIL() << "start should fail";
    } catch (const JSONRPCError& e) {
        EXPECT_EQ(e.kind(), JSONRPCError::Kind::disconnected);
    }
    EXPECT_THROW(test::await(missing.write("x")), JSONRPCError);

    // Found but not runnable: a launch error.
    QTemporaryDir dir;
    const QString notExecutable = dir.filePath("codex");
    QFile file(notExecutable);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    auto broken = programTransport(notExecutable, {});
    EXPECT_THROW(test::await(broken->start()), ProcessLaunchError);
    EXPECT_EQ(broken->processId(), 0);
    EXPECT_FALSE(broken->isReading());

    FakeServer server;
    auto transport = server.transport();
    Lines seen(*transport);
    test::await(transport->start());
    const qint64 first = transport->processId();
    ASSERT_GT(first, 0);
    test::await(transport->start()); // already running: nothing happens
    EXPECT_EQ(transport->processId(), first);
    EXPECT_TRUE(waitUntil([&] { return server.launches() == 1; }));

    // The child exits by itself: the stream ends, the exited child is still held.
    test::await(transport->write(request(1, "exit", "0")));
    ASSERT_TRUE(waitUntil([&] { return seen.end.has_value(); }));
    test::await(transport->start());
    EXPECT_EQ(server.launches(), 1);
    EXPECT_FALSE(transport->isReading());
    EXPECT_THROW(test::await(transport->write("x")), JSONRPCError);

    // After a stop, a new child with a new stream.
    test::await(transport->stop());
    seen.end.reset();
    test::await(transport->start());
    EXPECT_TRUE(transport->isReading());
    EXPECT_NE(transport->processId(), first);
    test::await(transport->write(request(2, "echo", "7")));
    ASSERT_TRUE(waitUntil([&] { return !seen.lines.isEmpty(); }));
    EXPECT_EQ(seen.lines.last(), R"({"id":2,"result":7})");

    // Stopping emits nothing more and ends the child.
    const qint64 second = transport->processId();
    test::await(transport->stop());
    EXPECT_TRUE(waitUntil([&] { return processGone(second); }));
    EXPECT_FALSE(seen.end.has_value());
}

TEST(ProcessLineTransport, StartsWithoutBlockingAndJoinsAStartUnderWay) {
    FakeServer server;
    auto transport = server.transport();
    Lines seen(*transport);
    // The launch is awaited through the event loop, not waited for on the main thread.
    auto first = captureVoid(transport->start());
    auto second = captureVoid(transport->start());
    EXPECT_FALSE(first->done);
    ASSERT_TRUE(waitUntil([&] { return first->done && second->done; }));
    EXPECT_FALSE(first->error);
    EXPECT_FALSE(second->error);
    EXPECT_TRUE(waitUntil([&] { return server.launches() == 1; }));
    test::await(transport->write(request(1, "echo", "1")));
    ASSERT_TRUE(waitUntil([&] { return !seen.lines.isEmpty(); }));

    // A stop while a start is under way: the start fails and no child stays.
    test::await(transport->stop());
    auto cut = captureVoid(transport->start());
    test::await(transport->stop());
    ASSERT_TRUE(waitUntil([&] { return cut->done; }));
    EXPECT_EQ(errorKind(cut->error), JSONRPCError::Kind::disconnected);
    EXPECT_EQ(transport->processId(), 0);
    EXPECT_FALSE(transport->isReading());

    // The program cannot be run: the start fails through the event loop too.
    auto broken = programTransport("/nonexistent/codex", {});
    auto failed = captureVoid(broken->start());
    ASSERT_TRUE(waitUntil([&] { return failed->done; }));
    try {
        std::rethrow_exception(failed->error);
    } catch (const ProcessLaunchError&) {
    } catch (...) {
        ADD_FAILURE() << "not a launch error";
    }
    // Whatever the stopped launch left behind is gone once the loop has run.
    QCoreApplication::processEvents();
}

TEST(ProcessLineTransport, ChildIgnoringTerminationIsKilled) {
    FakeServer server;
    ProcessLineTransport::Options options;
    options.killGrace = std::chrono::milliseconds(200);
    auto transport = server.transport(options);
    Lines seen(*transport);
    test::await(transport->start());
    test::await(transport->write(request(1, "ignoreTerm")));
    ASSERT_TRUE(waitUntil([&] { return !seen.lines.isEmpty(); }));
    const qint64 pid = transport->processId();
    test::await(transport->stop());
    EXPECT_TRUE(waitUntil([&] { return processGone(pid); }));
}

TEST(ProcessLineTransport, KillingAStubbornChildTakesWhatItStartedToo) {
    // A wrapper that ignores the polite request, with a child of its own that ignores it too
    // and does not care that its input closed (as the npm "codex" wrapper and its program
    // could both hang).
    ProcessLineTransport::Options options;
    options.killGrace = std::chrono::milliseconds(200);
    auto transport = programTransport("/bin/sh", {"-c", "trap '' TERM; sleep 300 & echo $!; wait"}, options);
    Lines seen(*transport);
    test::await(transport->start());
    ASSERT_TRUE(waitUntil([&] { return !seen.lines.isEmpty(); }));
    const qint64 wrapper = transport->processId();
    const qint64 grandchild = seen.lines.first().toLongLong();
    ASSERT_GT(grandchild, 0);

    test::await(transport->stop());
    EXPECT_TRUE(waitUntil([&] { return processGone(wrapper) && processGone(grandchild); }))
        << "a process started by the child outlived stop()";
    if (!processGone(grandchild))
        ::kill(pid_t(grandchild), SIGKILL);
}

TEST(ProcessLineTransport, ReceiverMayDeleteTheTransportWhileLinesArrive) {
    auto transport = programTransport("/usr/bin/printf", {"a\\nb\\nc\\n"});
    QStringList lines;
    QObject::connect(transport.get(), &LineTransport::lineReceived, transport.get(),
                     [&](const QString& line) {
                         lines.append(line);
                         transport.reset();
                     });
    ProcessLineTransport* raw = transport.get();
    test::await(raw->start());
    ASSERT_TRUE(waitUntil([&] { return !transport; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(lines, QStringList{"a"});
}

TEST(ProcessLineTransport, OverlongLineEndsEvenAStubbornChild) {
    // An endless line from a child that ignores the polite request: it goes without stop().
    ProcessLineTransport::Options options;
    options.maxLineBytes = 4096;
    options.killGrace = std::chrono::milliseconds(200);
    auto transport = programTransport(
        "/bin/sh", {"-c", "trap '' TERM; head -c 100000 /dev/zero; exec sleep 300"}, options);
    Lines seen(*transport);
    test::await(transport->start());
    const qint64 pid = transport->processId();
    ASSERT_TRUE(waitUntil([&] { return seen.end.has_value(); }));
    EXPECT_EQ(*seen.end, LineTransport::EndReason::lineTooLong);
    EXPECT_TRUE(waitUntil([&] { return processGone(pid); }));
    test::await(transport->stop());
}
