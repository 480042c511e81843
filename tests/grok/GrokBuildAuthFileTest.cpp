#include "core/grok/GrokBuildAuthFile.h"
#include "core/tools/LocalToolUsageError.h"

#include "grok/GrokTestEnvironment.h"
#include "support/AwaitTask.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace tallix;
using namespace tallix::test;

namespace {

const LocalToolUsageError invalidResponse(LocalToolUsageError::Case::invalidResponse);

void write(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

struct Read {
    QList<GrokCredential> credentials;
    std::exception_ptr error;
};

Read read(const GrokBuildAuthFile& file) {
    Read result;
    try {
        result.credentials = file.readCredentials();
    } catch (...) {
        result.error = std::current_exception();
    }
    return result;
}

std::optional<LocalToolUsageError> authFileError(const Read& read) {
    return readError<LocalToolUsageError>(read.error, [](const LocalToolUsageError& e) { return e; });
}

QStringList tokens(const QList<GrokCredential>& credentials) {
    QStringList list;
    for (const GrokCredential& c : credentials)
        list.append(c.token);
    return list;
}

} // namespace

TEST(GrokBuildAuthFileTest, TheFolderComesFromGrokHomeOrTheHomeFolder) {
    EXPECT_EQ(GrokBuildAuthFile("/home/u", environment({})).filePath(), "/home/u/.grok/auth.json");
    EXPECT_EQ(GrokBuildAuthFile("/home/u", environment({{"GROK_HOME", ""}})).filePath(),
              "/home/u/.grok/auth.json");
    EXPECT_EQ(GrokBuildAuthFile("/home/u", environment({{"GROK_HOME", "/opt/grok"}})).filePath(),
              "/opt/grok/auth.json");
    EXPECT_EQ(GrokBuildAuthFile("/home/u", environment({{"GROK_HOME", "/opt/grok/"}})).filePath(),
              "/opt/grok//auth.json");
}

TEST(GrokBuildAuthFileTest, EntriesBecomeCredentials) {
    const QDateTime expiry = QDateTime::fromSecsSinceEpoch(1'900'000'000, Qt::UTC);
    struct Row {
        const char* name;
        QByteArray json;
        QList<GrokCredential> credentials;
    };
    const Row rows[] = {
        {"the issuer's entry first, then by name",
         R"({"a-first":{"key":"one"},"https://auth.x.ai/x":{"key":"issuer"},"b":{"key":"two"}})",
         {{"issuer", {}, {}}, {"one", {}, {}}, {"two", {}, {}}}},
        {"issuer entries keep their name order",
         R"({"z auth.x.ai":{"key":"z"},"auth.x.ai":{"key":"a"},"m":{"key":"m"}})",
         {{"a", {}, {}}, {"z", {}, {}}, {"m", {}, {}}}},
        {"keys trimmed; blank, missing and non-text keys skipped",
         R"({"a":{"key":"  tok\n"},"b":{"key":"   "},"c":{"email":"x@y"},"d":{"key":5},"e":{"key":""}})",
         {{"tok", {}, {}}}},
        {"e-mail as stored, empty as none",
         R"({"a":{"key":"1","email":" me@x.ai "},"b":{"key":"2","email":""},"c":{"key":"3","email":7}})",
         {{"1", " me@x.ai ", {}}, {"2", {}, {}}, {"3", {}, {}}}},
        {"expiry in seconds, milliseconds, text and ISO 8601",
         R"({"a":{"key":"s","expires_at":1900000000},"b":{"key":"ms","expires_at":1900000000000},
             "c":{"key":"t","expires_at":"1900000000"},"d":{"key":"iso","expires_at":"2030-03-17T17:46:40Z"}})",
         {{"s", {}, expiry}, {"ms", {}, expiry}, {"t", {}, expiry}, {"iso", {}, expiry}}},
        {"unreadable expiry is none",
         R"({"a":{"key":"z","expires_at":0},"b":{"key":"n","expires_at":-5},"c":{"key":"w","expires_at":"soon"},
             "d":{"key":"b","expires_at":true}})",
         {{"z", {}, {}}, {"n", {}, {}}, {"w", {}, {}}, {"b", {}, {}}}},
        {"members that are not objects",
         R"({"a":"key","b":["key"],"c":null,"d":{"key":"ok"},"e":3})",
         {{"ok", {}, {}}}},
        {"a top level that is not an object", R"([{"key":"x"}])", {}},
        {"a lone string", R"("key")", {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const auto value = JSONValue::parse(row.json);
        ASSERT_TRUE(value);
        EXPECT_EQ(GrokBuildAuthFile::credentials(*value), row.credentials);
    }
}

TEST(GrokBuildAuthFileTest, ExpiredFromTheMomentOfExpiry) {
    const QDateTime expiry = QDateTime::fromSecsSinceEpoch(1'900'000'000, Qt::UTC);
    const GrokCredential credential{"t", {}, expiry};
    EXPECT_FALSE(credential.isExpired(expiry.addMSecs(-1)));
    EXPECT_TRUE(credential.isExpired(expiry));
    EXPECT_FALSE((GrokCredential{"t", {}, {}}).isExpired(QDateTime::currentDateTimeUtc()));
}

TEST(GrokBuildAuthFileTest, ReadsTheFileWithABound) {
    QTemporaryDir home;
    const GrokBuildAuthFile file(home.path(), environment({}));

    // No file: no credentials.
    Read none = read(file);
    EXPECT_FALSE(none.error);
    EXPECT_TRUE(none.credentials.isEmpty());

    write(file.filePath(), R"({"auth.x.ai":{"key":"tok"}})");
    EXPECT_EQ(tokens(read(file).credentials), QStringList({"tok"}));
    EXPECT_EQ(tokens(await(file.load())), QStringList({"tok"}));

    write(file.filePath(), "not json");
    EXPECT_EQ(authFileError(read(file)), invalidResponse);

    // Exactly the bound reads; one byte more is refused.
    QByteArray full = R"({"a":{"key":"big"}})";
    full += QByteArray(GrokBuildAuthFile::maximumBytes - full.size(), ' ');
    write(file.filePath(), full);
    EXPECT_EQ(tokens(read(file).credentials), QStringList({"big"}));
    write(file.filePath(), full + " ");
    EXPECT_EQ(authFileError(read(file)), invalidResponse);

    // A link is followed.
    const QString target = home.filePath("elsewhere.json");
    write(target, R"({"a":{"key":"linked"}})");
    QFile::remove(file.filePath());
    ASSERT_TRUE(QFile::link(target, file.filePath()));
    EXPECT_EQ(tokens(read(file).credentials), QStringList({"linked"}));

    // A link to nothing is no file.
    QFile::remove(target);
    EXPECT_TRUE(read(file).credentials.isEmpty());
    EXPECT_FALSE(read(file).error);
}

TEST(GrokBuildAuthFileTest, WhatCannotBeReadFailsWithoutWaiting) {
    QTemporaryDir home;
    const GrokBuildAuthFile file(home.path(), environment({}));
    QDir().mkpath(home.filePath(".grok"));

    // A FIFO nobody writes to would block a plain open.
    ASSERT_EQ(::mkfifo(QFile::encodeName(file.filePath()).constData(), 0600), 0);
    const Read fifo = read(file);
    EXPECT_TRUE(readError<GrokAuthFileReadError>(fifo.error, &GrokAuthFileReadError::message));
    QFile::remove(file.filePath());

    // A folder where the file should be.
    QDir().mkpath(file.filePath());
    EXPECT_TRUE(readError<GrokAuthFileReadError>(read(file).error, &GrokAuthFileReadError::message));
    QDir().rmdir(file.filePath());

    // No permission (root reads anyway).
    if (::geteuid() != 0) {
        write(file.filePath(), R"({"a":{"key":"x"}})");
        ::chmod(QFile::encodeName(file.filePath()).constData(), 0);
        const auto failure =
            readError<GrokAuthFileReadError>(read(file).error, &GrokAuthFileReadError::message);
        ASSERT_TRUE(failure);
        EXPECT_EQ(*failure, "Couldn't read " + file.filePath() + ".");
    }
}
