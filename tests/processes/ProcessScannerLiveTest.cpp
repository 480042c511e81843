// The scanner on this machine's /proc, with processes the test starts.
#include "DetachedProcess.h"

#include "core/processes/ProcessScanner.h"

#include "support/AwaitTask.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace tallix;
using namespace tallix::test;

namespace {

// Scans until the process shows up with what the check wants (a freshly started program
// may not have reached its folder or opened its sockets yet).
std::optional<WorkProcess> find(qint32 id, bool includePorts,
                                const std::function<bool(const WorkProcess&)>& ready = {},
                                const ProcessScanner::Source& source = ProcessScanner::Source::live()) {
    std::optional<WorkProcess> found;
    spinUntil([&] {
        const std::optional<QList<WorkProcess>> scanned = ProcessScanner::scan(
            includePorts, [id](qint32 p, const QString&, const std::optional<QString>&) { return p == id; },
            source);
        EXPECT_TRUE(scanned);
        found.reset();
        for (const WorkProcess& p : scanned.value_or(QList<WorkProcess>()))
            if (p.id == id)
                found = p;
        return found && (!ready || ready(*found));
    });
    return found;
}

class FileDescriptor {
  public:
    explicit FileDescriptor(int fd) : m_fd(fd) {}
    ~FileDescriptor() { reset(); }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return m_fd; }
    void reset() {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }

  private:
    int m_fd;
};

quint16 boundPort(int fd) {
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    if (address.ss_family == AF_INET6)
        return ntohs(reinterpret_cast<sockaddr_in6*>(&address)->sin6_port);
    return ntohs(reinterpret_cast<sockaddr_in*>(&address)->sin_port);
}

bool bindLoopback4(int fd, quint16 port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
}

bool bindLoopback6(int fd, quint16 port) {
    const int only = 1;
    ::setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &only, sizeof only);
    sockaddr_in6 address{};
    address.sin6_family = AF_INET6;
    address.sin6_port = htons(port);
    address.sin6_addr = in6addr_loopback;
    return ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
}

QString sleepProgram() {
    const QString found = QStandardPaths::findExecutable(QStringLiteral("sleep"));
    return found.isEmpty() ? QStringLiteral("/bin/sleep") : found;
}

ProcessScanner::Source withoutSocketDump() {
    ProcessScanner::Source source = ProcessScanner::Source::live();
    source.dumpListeningSockets = [] { return std::optional<ProcParsing::ListeningSockets>(); };
    return source;
}

} // namespace

TEST(ProcessScannerLive, AServerOnBothLoopbacksListensOnItsPortOnce) {
    QTemporaryDir folder;
    // Created without close-on-exec, so the started program holds them.
    FileDescriptor v4(::socket(AF_INET, SOCK_STREAM, 0));
    ASSERT_TRUE(bindLoopback4(v4.get(), 0));
    const quint16 port = boundPort(v4.get());
    FileDescriptor v6(::socket(AF_INET6, SOCK_STREAM, 0));
    if (v6.get() < 0 || !bindLoopback6(v6.get(), port))
        GTEST_SKIP() << "no IPv6 loopback on this machine";
    ASSERT_EQ(::listen(v4.get(), 4), 0);
    ASSERT_EQ(::listen(v6.get(), 4), 0);
    DetachedProcess server(folder.path(), sleepProgram(), {QStringLiteral("60")});
    ASSERT_GT(server.id(), 0);
    v4.reset();
    v6.reset();

    const auto listening = [](const WorkProcess& p) { return !p.ports.isEmpty(); };
    const std::optional<WorkProcess> dumped = find(server.id(), true, listening);
    ASSERT_TRUE(dumped);
    EXPECT_EQ(dumped->ports, QList<int>{port});
    EXPECT_EQ(dumped->folder, folder.path());
    // The same answer from /proc/net/tcp and tcp6 when the dump is not available.
    const std::optional<WorkProcess> fromTables = find(server.id(), true, listening, withoutSocketDump());
    ASSERT_TRUE(fromTables);
    EXPECT_EQ(fromTables->ports, QList<int>{port});
    // Not asked, not read.
    const std::optional<WorkProcess> without = find(server.id(), false);
    ASSERT_TRUE(without);
    EXPECT_TRUE(without->ports.isEmpty());
}

TEST(ProcessScannerLive, ConnectedAndUDPSocketsAreNoListeningPorts) {
    QTemporaryDir folder;
    // The listener stays with the test (close-on-exec); the program gets a connected client
    // and a bound UDP socket.
    FileDescriptor listener(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    ASSERT_TRUE(bindLoopback4(listener.get(), 0));
    ASSERT_EQ(::listen(listener.get(), 4), 0);
    FileDescriptor client(::socket(AF_INET, SOCK_STREAM, 0));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(boundPort(listener.get()));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::connect(client.get(), reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    FileDescriptor accepted(::accept4(listener.get(), nullptr, nullptr, SOCK_CLOEXEC));
    FileDescriptor udp(::socket(AF_INET, SOCK_DGRAM, 0));
    ASSERT_TRUE(bindLoopback4(udp.get(), 0));
    DetachedProcess program(folder.path(), sleepProgram(), {QStringLiteral("60")});
    ASSERT_GT(program.id(), 0);
    client.reset();
    udp.reset();

    for (const ProcessScanner::Source& source : {ProcessScanner::Source::live(), withoutSocketDump()}) {
        const std::optional<WorkProcess> found = find(program.id(), true, {}, source);
        ASSERT_TRUE(found);
        EXPECT_EQ(found->ports, QList<int>());
    }
}

TEST(ProcessScannerLive, ANameWithBracketsAndTheStartTime) {
    QTemporaryDir folder;
    const QString copy = folder.path() + QStringLiteral("/a) b (c");
    ASSERT_TRUE(QFile::copy(sleepProgram(), copy));
    ASSERT_TRUE(QFile::setPermissions(copy, QFile::ReadOwner | QFile::ExeOwner));
    const qint64 before = QDateTime::currentSecsSinceEpoch();
    DetachedProcess program(folder.path(), copy, {QStringLiteral("60")});
    ASSERT_GT(program.id(), 0);
    const std::optional<WorkProcess> found =
        find(program.id(), false, [](const WorkProcess& p) { return p.name == u"a) b (c"; });
    const qint64 after = QDateTime::currentSecsSinceEpoch();
    ASSERT_TRUE(found);
    EXPECT_EQ(found->name, QStringLiteral("a) b (c"));
    EXPECT_EQ(found->executablePath, copy);
    EXPECT_GT(found->memoryBytes, 0u);
    ASSERT_TRUE(found->startedAt);
    // The kernel's boot time is whole seconds, so the start may read up to a second early.
    EXPECT_GE(found->startedAt->toSecsSinceEpoch(), before - 1);
    EXPECT_LE(found->startedAt->toSecsSinceEpoch(), after);
    // An unchanged process reads the same in two scans, apart from its memory, which still
    // moves while the program loads.
    std::optional<WorkProcess> again = find(program.id(), false);
    ASSERT_TRUE(again);
    EXPECT_GT(again->memoryBytes, 0u);
    again->memoryBytes = found->memoryBytes;
    EXPECT_EQ(again, found);
}

TEST(ProcessScannerLive, RemovedFoldersAndDirectChildrenAreLeftOut) {
    QTemporaryDir parent;
    const QString gone = parent.path() + QStringLiteral("/gone");
    ASSERT_TRUE(QDir().mkpath(gone));
    DetachedProcess orphan(gone, sleepProgram(), {QStringLiteral("60")});
    ASSERT_GT(orphan.id(), 0);
    ASSERT_TRUE(find(orphan.id(), false));
    ASSERT_TRUE(QDir().rmdir(gone));

    QProcess child;
    child.setWorkingDirectory(parent.path());
    child.start(sleepProgram(), {QStringLiteral("60")});
    ASSERT_TRUE(child.waitForStarted());
    const qint32 childID = qint32(child.processId());

    QSet<qint32> offered;
    const std::optional<QList<WorkProcess>> scanned =
        ProcessScanner::scan(true, [&](qint32 id, const QString&, const std::optional<QString>&) {
            offered.insert(id);
            return id == orphan.id() || id == childID;
        });
    ASSERT_TRUE(scanned);
    // The child is offered and wanted, yet never listed; the orphan has no folder left.
    EXPECT_TRUE(offered.contains(childID));
    EXPECT_FALSE(offered.contains(orphan.id()));
    EXPECT_TRUE(scanned->isEmpty());
    child.kill();
    child.waitForFinished();
}

TEST(ProcessScannerLive, ScansNeverFailWhileProcessesComeAndGo) {
    QTemporaryDir folder;
    QProcess churn;
    churn.setWorkingDirectory(folder.path());
    // The user's programs: in a session of their own, as this process's own are never listed.
    churn.setChildProcessModifier([] { ::setsid(); });
    churn.start(QStringLiteral("/bin/sh"),
                {QStringLiteral("-c"),
                 QStringLiteral(
                     "while :; do for i in 1 2 3 4 5 6 7 8; do (mkdir -p d$i && cd d$i && exec %1 0.0$i) & "
                     "done; rm -rf d3 d5; wait; done")
                     .arg(sleepProgram())});
    ASSERT_TRUE(churn.waitForStarted());
    QElapsedTimer elapsed;
    elapsed.start();
    int scans = 0;
    int seen = 0;
    // At least a while and a number of scans, and on until the churn has shown up once (a
    // loaded machine may be slow to start it); the bound only ends a broken scanner's run.
    while ((elapsed.elapsed() < 1500 || scans < 20 || seen == 0) && elapsed.elapsed() < hangGuardMs) {
        const std::optional<QList<WorkProcess>> scanned =
            ProcessScanner::scan(true, [&](qint32, const QString& f, const std::optional<QString>&) {
                return f.startsWith(folder.path());
            });
        ASSERT_TRUE(scanned) << "scan " << scans;
        for (const WorkProcess& p : *scanned) {
            EXPECT_TRUE(p.folder.startsWith(u'/')) << p.folder.toStdString();
            EXPECT_FALSE(p.folder.endsWith(QStringLiteral(" (deleted)"))) << p.folder.toStdString();
            EXPECT_GT(p.id, 0);
            ++seen;
        }
        ++scans;
    }
    churn.kill();
    churn.waitForFinished();
    EXPECT_GT(seen, 0);
}
