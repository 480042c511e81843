#include "platform/FolderActions.h"

#include "core/system/LinkOpenFailure.h"
#include "platform/DesktopLauncher.h"
#include "platform/PrivateSessionBus.h"
#include "support/AwaitTask.h"
#include "support/ProcessChecks.h"
#include "support/ShellScript.h"

#include <QDBusConnectionInterface>
#include <QDir>
#include <QFile>
#include <QObject>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using namespace tallix;
using namespace std::chrono_literals;

namespace {

// A folder name a shell would take apart, if one were ever involved.
const QString hostileName = QStringLiteral("my work 'quoted' \"twice\" $(touch pwned) `x`");

// Stands in for the desktop's file manager and remembers what it was asked to show.
class FakeFileManager : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")
  public:
    QList<QStringList> shown;

  public slots:
    void ShowItems(const QStringList& uris, const QString& startupId) {
        Q_UNUSED(startupId);
        shown.append(uris);
    }
};

bool writeStub(const QString& path, const QString& record) {
    // The record's path is ours; the folder reaches the stub only as its working directory.
    return test::writeShellScript(path, "pwd -P > '" + record.toUtf8() + "'\n");
}

QString readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()).trimmed() : QString();
}

// The lines a stand-in wrote, empty ones kept.
QStringList readLines(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// Waits for every opener started to have ended, so none outlives its case.
bool openersEnded() {
    return test::spinUntil([] { return test::openersRunning() == 0; });
}

} // namespace

TEST(FolderActions, OpenInTerminalStartsTheTerminalInTheFolderWithoutAShell) {
    QTemporaryDir bin;
    QTemporaryDir work;
    ASSERT_TRUE(bin.isValid() && work.isValid());
    const QString record = bin.filePath(QStringLiteral("record"));
    ASSERT_TRUE(writeStub(bin.filePath(QStringLiteral("x-terminal-emulator")), record));
    // A known terminal beside it: the desktop's chosen one comes first.
    const QString other = bin.filePath(QStringLiteral("other"));
    ASSERT_TRUE(writeStub(bin.filePath(QStringLiteral("xterm")), other));
    const QString folder = work.filePath(hostileName);
    ASSERT_TRUE(QDir().mkpath(folder));

    QProcessEnvironment environment;
    environment.insert(QStringLiteral("PATH"), bin.path());
    int failed = 0;
    FolderActions::openInTerminal(folder, [&] { ++failed; }, environment);

    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(record) && QFileInfo(record).size() > 0,
                             tallix::test::hangGuardMs);
    ASSERT_TRUE(openersEnded());
    EXPECT_EQ(failed, 0);
    EXPECT_EQ(readAll(record), QDir(folder).canonicalPath());
    EXPECT_FALSE(QFile::exists(other));
    EXPECT_FALSE(QFile::exists(work.filePath(QStringLiteral("pwned"))));
    EXPECT_FALSE(QFile::exists(QDir(folder).filePath(QStringLiteral("pwned"))));
}

TEST(FolderActions, OpenInTerminalWithoutATerminalOrAFolderSaysSoAtOnce) {
    QTemporaryDir empty;
    QTemporaryDir bin;
    ASSERT_TRUE(writeStub(bin.filePath(QStringLiteral("x-terminal-emulator")), bin.filePath("record")));
    QProcessEnvironment none;
    none.insert(QStringLiteral("PATH"), empty.path());
    QProcessEnvironment withTerminal;
    withTerminal.insert(QStringLiteral("PATH"), bin.path());

    int failed = 0;
    FolderActions::openInTerminal(empty.path(), [&] { ++failed; }, none);
    EXPECT_EQ(failed, 1) << "no terminal";
    FolderActions::openInTerminal(empty.filePath(QStringLiteral("gone")), [&] { ++failed; }, withTerminal);
    EXPECT_EQ(failed, 2) << "no folder";
    EXPECT_EQ(test::openersRunning(), 0);
    EXPECT_FALSE(QFile::exists(bin.filePath("record")));
}

// A terminal, or the desktop's opener where no file manager answers, is judged by how it ends:
// xdg-open exits 3 when no program handles folders. One still running after the settle time
// has opened its window (a terminal runs until its shell ends; xdg-open may run the file
// manager itself), and how it ends later says nothing. Either runs in a session of its own.
TEST(FolderActions, AnOpenerIsJudgedByHowItEnds) {
    enum class Action { showInFiles, showLeftAside, openInTerminal, openLink };
    enum class Ends { exits0, exits3, killed, runsOn, missing };
    struct Case {
        const char* name;
        Action action;
        Ends ends;
        bool opened;
    };
    const Case cases[] = {
        {"Show in Files, the opener exits 0", Action::showInFiles, Ends::exits0, true},
        {"Show in Files, no handler: exit 3", Action::showInFiles, Ends::exits3, false},
        {"Show in Files, the opener is killed", Action::showInFiles, Ends::killed, false},
        {"Show in Files, the opener runs on", Action::showInFiles, Ends::runsOn, true},
        {"Show in Files, no opener", Action::showInFiles, Ends::missing, false},
        {"a folder left aside, exit 0", Action::showLeftAside, Ends::exits0, true},
        {"a folder left aside, no handler: exit 3", Action::showLeftAside, Ends::exits3, false},
        {"Open in Terminal, it exits 0", Action::openInTerminal, Ends::exits0, true},
        {"Open in Terminal, it exits 3", Action::openInTerminal, Ends::exits3, false},
        {"Open in Terminal, it is killed", Action::openInTerminal, Ends::killed, false},
        {"Open in Terminal, it runs on", Action::openInTerminal, Ends::runsOn, true},
        {"a link, the opener exits 0", Action::openLink, Ends::exits0, true},
        {"a link, no handler: exit 3", Action::openLink, Ends::exits3, false},
        {"a link, the opener is killed", Action::openLink, Ends::killed, false},
        {"a link, the opener runs on", Action::openLink, Ends::runsOn, true},
    };
    const QUrl link(QStringLiteral("https://example.com/usage?from=rail"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir bin;
        QTemporaryDir work;
        ASSERT_TRUE(bin.isValid() && work.isValid());
        const QString item = work.filePath(hostileName);
        ASSERT_TRUE(QDir().mkpath(item));
        const QString record = bin.filePath(QStringLiteral("record"));
        const QString session = bin.filePath(QStringLiteral("session"));
        const QString release = bin.filePath(QStringLiteral("release"));
        ASSERT_EQ(::mkfifo(QFile::encodeName(release).constData(), 0600), 0);
        // What it was given, its own process and session, then how it ends.
        QByteArray body = "printf '%s\\n' \"$(pwd -P)\" \"$1\" > '" + record.toUtf8() +
                          "'\nread -r stat < /proc/$$/stat\nset -- $stat\necho \"$$ $6\" > '" +
                          session.toUtf8() + "'\n";
        switch (c.ends) {
        case Ends::exits0:
            body += "exit 0\n";
            break;
        case Ends::exits3:
        case Ends::missing:
            body += "exit 3\n";
            break;
        case Ends::killed:
            body += "kill -9 $$\n";
            break;
        case Ends::runsOn:
            // Until the test releases it; then a failure that comes too late to count.
            body += "read -r line < '" + release.toUtf8() + "'\nexit 3\n";
            break;
        }
        const bool terminal = c.action == Action::openInTerminal;
        if (c.ends != Ends::missing)
            ASSERT_TRUE(test::writeShellScript(
                bin.filePath(terminal ? QStringLiteral("x-terminal-emulator") : QStringLiteral("xdg-open")),
                body));
        QProcessEnvironment environment;
        environment.insert(QStringLiteral("PATH"), bin.path());
        // Far beyond any start, so only the stand-in that runs on outlasts it.
        const auto settle = c.ends == Ends::runsOn ? 0ms : 10min;

        int failed = 0;
        const auto opener = [&](const QUrl& folder, DesktopLauncher::Opened done) {
            DesktopLauncher::openFolder(folder.toLocalFile(), std::move(done), environment, settle);
        };
        const QDBusConnection noBus(QStringLiteral("none"));
        switch (c.action) {
        case Action::showInFiles:
            FolderActions::reveal(item, [&] { ++failed; }, noBus, opener);
            break;
        case Action::showLeftAside:
            FolderActions::revealLeftAside(item, [&] { ++failed; }, noBus, opener);
            break;
        case Action::openInTerminal:
            FolderActions::openInTerminal(item, [&] { ++failed; }, environment, settle);
            break;
        case Action::openLink:
            DesktopLauncher::openURL(
                link, [&](bool opened) { failed += opened ? 0 : 1; }, environment, settle);
            break;
        }
        if (c.ends == Ends::runsOn) {
            ASSERT_TRUE(
                test::spinUntil([&] { return QFile::exists(session) && QFileInfo(session).size() > 0; }));
            // The settle time (none) passed while it ran: the events spun since gave the verdict.
            QFile writer(release);
            ASSERT_TRUE(writer.open(QIODevice::WriteOnly));
            writer.write("go\n");
            writer.close();
        }
        ASSERT_TRUE(openersEnded());
        EXPECT_EQ(failed, c.opened ? 0 : 1);
        if (c.ends == Ends::missing) {
            EXPECT_FALSE(QFile::exists(record));
            continue;
        }
        // Show in Files opens the folder that holds the item, or a folder left aside itself; a
        // terminal opens in the folder.
        const QStringList given = readLines(record);
        ASSERT_EQ(given.size(), 2);
        if (terminal)
            EXPECT_EQ(given[0], QDir(item).canonicalPath());
        else if (c.action == Action::openLink)
            EXPECT_EQ(given[1], link.toString(QUrl::FullyEncoded));
        else
            EXPECT_EQ(given[1], c.action == Action::showLeftAside ? item : work.path());
        const QStringList ids = readAll(session).split(QLatin1Char(' '));
        ASSERT_EQ(ids.size(), 2);
        EXPECT_EQ(ids[0], ids[1]) << "leads a session of its own";
        EXPECT_NE(ids[1].toLongLong(), qint64(::getsid(0)));
    }
}

TEST(FolderActions, ARailLinkNothingTookIsToldWithItsAddress) {
    QTemporaryDir bin;
    ASSERT_TRUE(bin.isValid());
    // xdg-open's own word for "no program handles this address".
    ASSERT_TRUE(test::writeShellScript(bin.filePath(QStringLiteral("xdg-open")), "exit 3\n"));
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", QFile::encodeName(bin.path()));
    const auto restore = qScopeGuard([&] { qputenv("PATH", path); });
    QList<QUrl> notOpened;
    AIToolLauncher launcher = DesktopLauncher::toolLauncher([&](const QUrl& url) { notOpened.append(url); });
    launcher.findApplication = [](const QString&) { return std::optional<ApplicationLocation>(); };
    // One at a time, so the two verdicts come in the order asked.
    launcher.openCodexTask(QStringLiteral("task-1"));
    ASSERT_TRUE(test::spinUntil([&] { return notOpened.size() == 1; }));
    launcher.openCodex();
    ASSERT_TRUE(test::spinUntil([&] { return notOpened.size() == 2; }));
    ASSERT_TRUE(openersEnded());
    EXPECT_EQ(notOpened, (QList<QUrl>{QUrl(QStringLiteral("codex://threads/task-1")),
                                      AIToolLauncher::codexWebsiteURL()}));
    EXPECT_EQ(LinkOpenFailure{notOpened.value(0)}.message(),
              "Tallix couldn't open the app for this link. The address is codex://threads/task-1.");
    EXPECT_EQ(LinkOpenFailure{notOpened.value(1)}.message(),
              "Tallix couldn't open a web browser. The address is https://chatgpt.com/codex.");
}

TEST(FolderActions, RevealAsksTheFileManagerForTheFolderAsAURI) {
    test::PrivateSessionBus bus;
    if (!bus.isRunning())
        GTEST_SKIP() << "dbus-daemon could not be started";
    QDBusConnection server = bus.connect(QStringLiteral("file-manager"));
    FakeFileManager manager;
    ASSERT_TRUE(server.registerObject(QStringLiteral("/org/freedesktop/FileManager1"), &manager,
                                      QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(server.registerService(QStringLiteral("org.freedesktop.FileManager1")));
    QDBusConnection client = bus.connect(QStringLiteral("tallix"));

    const QString folder = QStringLiteral("/tmp/") + hostileName;
    const QString leftAside = QStringLiteral("/tmp/.tallix-removing-") + hostileName;
    int opened = 0;
    int failed = 0;
    auto open = [&](const QUrl&, DesktopLauncher::Opened done) {
        ++opened;
        done(true);
    };
    FolderActions::reveal(folder, [&] { ++failed; }, client, open);
    FolderActions::revealLeftAside(leftAside, [&] { ++failed; }, client, open);

    QTRY_COMPARE_WITH_TIMEOUT(manager.shown.size(), 2, tallix::test::hangGuardMs);
    const QStringList expected{folder, leftAside};
    for (int i = 0; i < 2; ++i) {
        ASSERT_EQ(manager.shown[i].size(), 1);
        const QUrl uri(manager.shown[i].first());
        EXPECT_EQ(uri.scheme(), QStringLiteral("file"));
        EXPECT_EQ(uri.toLocalFile(), expected[i]);
    }
    QTest::qWait(100);
    EXPECT_EQ(opened, 0);
    EXPECT_EQ(failed, 0);
}

// Without a file manager an item is shown in the folder that holds it, but a folder left aside
// under a dot-name would be hidden there: that one is opened itself. When nothing opens the
// folder the caller hears so.
TEST(FolderActions, RevealWithoutAFileManagerOpensTheHolderOrALeftAsideFolderItself) {
    test::PrivateSessionBus bus;
    if (!bus.isRunning())
        GTEST_SKIP() << "dbus-daemon could not be started";
    struct Case {
        const char* name;
        bool leftAside;
        bool sessionBus; // else no bus at all: the folder opens at once
        bool opens;
        QUrl expected;
    };
    const QString item = QStringLiteral("/home/me/src/.tallix-removing-app");
    const QUrl holder = QUrl::fromLocalFile(QStringLiteral("/home/me/src"));
    const QUrl itself = QUrl::fromLocalFile(item);
    const Case cases[] = {
        {"an item", false, true, true, holder},
        {"an item, no bus", false, false, true, holder},
        {"an item, nothing opens it", false, true, false, holder},
        {"a folder left aside", true, true, true, itself},
        {"a folder left aside, no bus", true, false, true, itself},
        {"a folder left aside, nothing opens it", true, true, false, itself},
        {"a folder left aside, no bus, nothing opens it", true, false, false, itself},
    };
    QDBusConnection client = bus.connect(QStringLiteral("tallix"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QList<QUrl> opened;
        int failed = 0;
        auto open = [&](const QUrl& url, DesktopLauncher::Opened done) {
            opened.append(url);
            done(c.opens);
        };
        const QDBusConnection connection = c.sessionBus ? client : QDBusConnection(QStringLiteral("none"));
        if (c.leftAside)
            FolderActions::revealLeftAside(item, [&] { ++failed; }, connection, open);
        else
            FolderActions::reveal(item, [&] { ++failed; }, connection, open);
        if (c.sessionBus)
            QTRY_COMPARE_WITH_TIMEOUT(opened.size(), 1, tallix::test::hangGuardMs);
        ASSERT_EQ(opened.size(), 1);
        EXPECT_EQ(opened.first(), c.expected);
        EXPECT_EQ(failed, c.opens ? 0 : 1);
    }
}

#include "FolderActionsTest.moc"
