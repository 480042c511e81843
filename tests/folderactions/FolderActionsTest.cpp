#include "platform/FolderActions.h"

#include "platform/PrivateSessionBus.h"

#include <QDBusConnectionInterface>
#include <QDir>
#include <QFile>
#include <QObject>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace tallix;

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
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // The record's path is ours; the folder reaches the stub only as its working directory.
    file.write("#!/bin/sh\npwd -P > '" + record.toUtf8() + "'\n");
    file.close();
    return file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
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
    ASSERT_TRUE(FolderActions::openInTerminal(folder, environment));

    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(record) && QFileInfo(record).size() > 0, 10000);
    QFile file(record);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(file.readAll()).trimmed(), QDir(folder).canonicalPath());
    EXPECT_FALSE(QFile::exists(other));
    EXPECT_FALSE(QFile::exists(work.filePath(QStringLiteral("pwned"))));
    EXPECT_FALSE(QFile::exists(QDir(folder).filePath(QStringLiteral("pwned"))));
}

TEST(FolderActions, OpenInTerminalDoesNothingWithoutATerminalOrAFolder) {
    QTemporaryDir empty;
    QTemporaryDir bin;
    ASSERT_TRUE(writeStub(bin.filePath(QStringLiteral("x-terminal-emulator")), bin.filePath("record")));
    QProcessEnvironment none;
    none.insert(QStringLiteral("PATH"), empty.path());
    QProcessEnvironment withTerminal;
    withTerminal.insert(QStringLiteral("PATH"), bin.path());

    EXPECT_FALSE(FolderActions::openInTerminal(empty.path(), none));
    EXPECT_FALSE(FolderActions::openInTerminal(empty.filePath(QStringLiteral("gone")), withTerminal));
    QTest::qWait(200);
    EXPECT_FALSE(QFile::exists(bin.filePath("record")));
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
    auto open = [&](const QUrl&) { return bool(++opened); };
    FolderActions::reveal(folder, client, open);
    FolderActions::revealLeftAside(leftAside, [&] { ++failed; }, client, open);

    QTRY_COMPARE_WITH_TIMEOUT(manager.shown.size(), 2, 10000);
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
// under a dot-name would be hidden there: that one is opened itself, and when nothing opens
// it the caller hears so.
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
        auto open = [&](const QUrl& url) {
            opened.append(url);
            return c.opens;
        };
        const QDBusConnection connection = c.sessionBus ? client : QDBusConnection(QStringLiteral("none"));
        if (c.leftAside)
            FolderActions::revealLeftAside(item, [&] { ++failed; }, connection, open);
        else
            FolderActions::reveal(item, connection, open);
        if (c.sessionBus)
            QTRY_COMPARE_WITH_TIMEOUT(opened.size(), 1, 10000);
        ASSERT_EQ(opened.size(), 1);
        EXPECT_EQ(opened.first(), c.expected);
        EXPECT_EQ(failed, c.leftAside && !c.opens ? 1 : 0);
    }
}

#include "FolderActionsTest.moc"
