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
    int opened = 0;
    FolderActions::reveal(folder, client, [&](const QUrl&) { ++opened; });

    QTRY_COMPARE_WITH_TIMEOUT(manager.shown.size(), 1, 10000);
    ASSERT_EQ(manager.shown.first().size(), 1);
    const QUrl uri(manager.shown.first().first());
    EXPECT_EQ(uri.scheme(), QStringLiteral("file"));
    EXPECT_EQ(uri.toLocalFile(), folder);
    QTest::qWait(100);
    EXPECT_EQ(opened, 0);
}

TEST(FolderActions, RevealWithoutAFileManagerOpensTheFolderThatHoldsIt) {
    test::PrivateSessionBus bus;
    if (!bus.isRunning())
        GTEST_SKIP() << "dbus-daemon could not be started";
    QDBusConnection client = bus.connect(QStringLiteral("tallix"));

    QList<QUrl> opened;
    FolderActions::reveal(QStringLiteral("/home/me/src/app"), client,
                          [&](const QUrl& url) { opened.append(url); });
    QTRY_COMPARE_WITH_TIMEOUT(opened.size(), 1, 10000);
    EXPECT_EQ(opened.first(), QUrl::fromLocalFile(QStringLiteral("/home/me/src")));

    // No bus at all: the folder opens at once.
    opened.clear();
    FolderActions::reveal(QStringLiteral("/home/me/src/app"), QDBusConnection(QStringLiteral("none")),
                          [&](const QUrl& url) { opened.append(url); });
    EXPECT_EQ(opened.size(), 1);
}

#include "FolderActionsTest.moc"
