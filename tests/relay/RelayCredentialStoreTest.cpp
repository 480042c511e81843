#include "core/relay/RelayFileError.h"
#include "core/relay/RelayMacCredentialStore.h"
#include "core/relay/RelaySyncError.h"

#include "support/Mounts.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

using namespace tallix;

namespace {

mode_t modeOf(const QString& path) {
    struct stat info{};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return 0;
    return info.st_mode & 07777;
}

void writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// Sets the process umask for one test.
class Umask {
  public:
    explicit Umask(mode_t mask) : m_previous(::umask(mask)) {}
    ~Umask() { ::umask(m_previous); }

  private:
    mode_t m_previous;
};

std::optional<RelaySyncError::Kind> relayErrorOf(const RelayMacCredentialStore& store) {
    try {
        store.requestToken();
    } catch (const RelaySyncError& e) {
        return e.kind();
    } catch (...) {
    }
    return std::nullopt;
}

} // namespace

TEST(RelayCredentialStoreTest, SavesPrivatelyWhateverTheUmask) {
    const Umask open(0);
    QTemporaryDir home;
    const QString folder = home.filePath(QStringLiteral("share/Tallix"));
    const RelayMacCredentialStore store(folder + QStringLiteral("/relay-upload-token"));

    store.save(QStringLiteral("first"));
    EXPECT_EQ(modeOf(home.filePath(QStringLiteral("share"))), 0700u);
    EXPECT_EQ(modeOf(folder), 0700u);
    EXPECT_EQ(modeOf(store.filePath()), 0600u);

    ::chmod(QFile::encodeName(folder).constData(), 0755);
    store.save(QStringLiteral("second"));
    EXPECT_EQ(modeOf(folder), 0700u);
    EXPECT_EQ(modeOf(store.filePath()), 0600u);
    EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("relay-upload-token")});
    EXPECT_EQ(store.requestToken(), "second");

    store.remove();
    store.remove(); // nothing there: no error
    EXPECT_FALSE(QFile::exists(store.filePath()));
}

TEST(RelayCredentialStoreTest, AFullDiskSaysWhyAndKeepsTheTokenSavedBefore) {
    QTemporaryDir home;
    const QString disk = home.filePath(QStringLiteral("disk"));
    const tallix::test::SmallDisk smallDisk(disk);
    TALLIX_SKIP_UNLESS_MOUNTED(smallDisk);
    const RelayMacCredentialStore store(disk + QStringLiteral("/relay-upload-token"));
    store.save(QStringLiteral("first"));
    ASSERT_TRUE(test::fillUp(disk + QStringLiteral("/filler")));

    for (const qsizetype length : {qsizetype(6), qsizetype(3000)}) {
        SCOPED_TRACE(length);
        try {
            store.save(QString(length, u't'));
            ADD_FAILURE() << "said saved on a full disk";
        } catch (const AppError& error) {
            EXPECT_EQ(error.message(), QStringLiteral("The connection key could not be saved: %1.")
                                           .arg(QString::fromLocal8Bit(std::strerror(ENOSPC))));
        }
        EXPECT_EQ(store.requestToken(), "first");
    }
    EXPECT_EQ(QDir(disk).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              (QStringList{QStringLiteral("filler"), QStringLiteral("relay-upload-token")}));
}

TEST(RelayCredentialStoreTest, AFolderLinkedElsewhereKeepsItsMode) {
    // The user keeps the data folder on another disk, linked from its usual place.
    QTemporaryDir home;
    const QString real = home.filePath(QStringLiteral("disk/Tallix"));
    ASSERT_TRUE(QDir().mkpath(real));
    ASSERT_EQ(::chmod(QFile::encodeName(real).constData(), 0755), 0);
    const QString linked = home.filePath(QStringLiteral("share/Tallix"));
    ASSERT_TRUE(QDir().mkpath(home.filePath(QStringLiteral("share"))));
    ASSERT_TRUE(QFile::link(real, linked));
    const RelayMacCredentialStore store(linked + QStringLiteral("/relay-upload-token"));

    store.save(QStringLiteral("token"));
    EXPECT_EQ(modeOf(real), 0755u);
    EXPECT_EQ(modeOf(real + QStringLiteral("/relay-upload-token")), 0600u);
    EXPECT_EQ(store.requestToken(), "token");
}

TEST(RelayCredentialStoreTest, ReplacesALinkInsteadOfWritingThroughIt) {
    QTemporaryDir home;
    const QString target = home.filePath(QStringLiteral("elsewhere"));
    writeFile(target, "untouched");
    const RelayMacCredentialStore store(home.filePath(QStringLiteral("relay-upload-token")));
    ASSERT_TRUE(QFile::link(target, store.filePath()));

    EXPECT_FALSE(store.launchToken()); // a link is not read
    EXPECT_THROW(store.requestToken(), RelayFileError);
    store.save(QStringLiteral("token"));
    QFile elsewhere(target);
    ASSERT_TRUE(elsewhere.open(QIODevice::ReadOnly));
    EXPECT_EQ(elsewhere.readAll(), "untouched");
    EXPECT_EQ(store.requestToken(), "token");
}

TEST(RelayCredentialStoreTest, WhatCountsAsAToken) {
    QTemporaryDir home;
    const RelayMacCredentialStore store(home.filePath(QStringLiteral("relay-upload-token")));
    EXPECT_FALSE(store.launchToken());
    EXPECT_EQ(relayErrorOf(store), RelaySyncError::Kind::missingCredential);

    struct Case {
        const char* name;
        QByteArray bytes;
        std::optional<QString> token;
    };
    const Case cases[] = {
        {"empty", "", std::nullopt},
        {"not UTF-8", "\xff\xfe", std::nullopt},
        {"white space counts, untrimmed", " \n", QStringLiteral(" \n")},
        {"as stored", "tok-1\n", QStringLiteral("tok-1\n")},
    };
    for (const Case& c : cases) {
        writeFile(store.filePath(), c.bytes);
        EXPECT_EQ(store.launchToken(), c.token) << c.name;
        if (c.token)
            EXPECT_EQ(store.requestToken(), *c.token) << c.name;
        else
            EXPECT_EQ(relayErrorOf(store), RelaySyncError::Kind::requestFailed) << c.name;
    }

    writeFile(store.filePath(), QByteArray(RelayMacCredentialStore::maximumFileBytes + 1, 'a'));
    EXPECT_FALSE(store.launchToken());
    EXPECT_THROW(store.requestToken(), RelayFileError);

    QFile::remove(store.filePath());
    ASSERT_EQ(::mkfifo(QFile::encodeName(store.filePath()).constData(), 0600), 0);
    EXPECT_FALSE(store.launchToken()); // returns at once instead of waiting for a writer
    EXPECT_THROW(store.requestToken(), RelayFileError);
}
