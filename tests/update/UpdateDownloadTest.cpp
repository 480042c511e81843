// Downloads of update archives from an HTTPS test server into the work folder.
#include "FakeUpdateService.h"
#include "UpdateTestSupport.h"

#include "core/update/UpdateError.h"
#include "core/update/UpdateInstaller.h"
#include "core/update/UpdateSession.h"

#include "support/AwaitTask.h"

#include <QCryptographicHash>
#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace tallix;
using namespace tallix::test;

namespace {

class UpdateDownloadTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!testTLSIdentity())
            GTEST_SKIP() << "openssl could not make the test certificate";
        service.emplace(*testTLSIdentity());
        cache = folder.filePath("cache");
        QDir().mkpath(cache);
    }

    QTemporaryDir folder;
    QString cache;
    std::optional<FakeUpdateService> service;
    UpdateInstaller installer{{[this] { return std::optional<QString>(cache); },
                               [](const QString&) { return true; }, [] { return qint64(1); }}};
    const QByteArray archive = QByteArray("archive bytes ").repeated(1000);

    UpdateManifest manifestFor(const QString& path, const QByteArray& bytes) const {
        UpdateManifest m = sampleManifest(2, "1.1");
        m.downloadURL = service->url(path);
        m.sha256 = QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
        return m;
    }

    QStringList workFolders() const { return QDir(cache).entryList(QDir::Dirs | QDir::NoDotAndDotDot); }

    std::optional<UpdateError::Case> downloadError(const UpdateManifest& m, UpdateSession& session) {
        const auto outcome = awaitOutcome(installer.download(m, session));
        const auto error = outcome.errorAs<UpdateError>();
        EXPECT_TRUE(outcome.error) << "the download succeeded";
        return error ? std::optional(error->errorCase()) : std::nullopt;
    }
};

mode_t modeOf(const QString& path) {
    struct stat info{};
    ::lstat(QFile::encodeName(path).constData(), &info);
    return info.st_mode & 07777;
}

} // namespace

TEST_F(UpdateDownloadTest, KeepsAMatchingArchiveInAPrivateWorkFolder) {
    service->serve("/Tallix.tar.gz", 200, archive);
    UpdateManifest m = manifestFor("/Tallix.tar.gz", archive);
    m.sha256 = m.sha256.toUpper();
    UpdateSession session;
    const QString path = await(installer.download(m, session));

    const QFileInfo file(path);
    EXPECT_EQ(file.fileName(), "Tallix-1.1.tar.gz");
    EXPECT_TRUE(file.absolutePath().startsWith(cache + "/update-"));
    const QString uuid = file.absoluteDir().dirName().mid(7);
    EXPECT_FALSE(QUuid::fromString(uuid).isNull());
    EXPECT_EQ(uuid, uuid.toUpper());
    EXPECT_EQ(modeOf(file.absolutePath()), 0700u);
    EXPECT_EQ(modeOf(path), 0600u);
    QFile written(path);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll(), archive);
}

TEST_F(UpdateDownloadTest, FollowsHTTPSRedirects) {
    service->serve("/files/Tallix.tar.gz", 200, archive);
    service->redirect("/Tallix.tar.gz", service->url("/files/Tallix.tar.gz"));
    UpdateSession session;
    EXPECT_NO_THROW(await(installer.download(manifestFor("/Tallix.tar.gz", archive), session)));
}

TEST_F(UpdateDownloadTest, FailuresLeaveNoWorkFolder) {
    QUrl plain = service->url("/elsewhere.tar.gz");
    plain.setScheme("http");
    service->serve("/missing.tar.gz", 404, "not here");
    service->redirect("/to-http.tar.gz", plain);
    service->serve("/large.tar.gz", 200, archive + "more");
    service->on("/cut.tar.gz", [this](QTcpSocket* s) {
        answerAndClose(s, "HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(archive.size()) + "\r\n",
                       archive.left(100));
    });
    service->on("/silent.tar.gz", [](QTcpSocket* s) { s->disconnectFromHost(); });
    service->serve("/tampered.tar.gz", 200, archive + "!");

    UpdateSessionLimits limits;
    limits.downloadBytes = archive.size() + 2;
    const QList<std::pair<QString, UpdateError::Case>> cases{
        {"/missing.tar.gz", UpdateError::Case::downloadFailed},
        {"/to-http.tar.gz", UpdateError::Case::downloadFailed},
        {"/large.tar.gz", UpdateError::Case::downloadFailed},
        {"/cut.tar.gz", UpdateError::Case::downloadFailed},
        {"/silent.tar.gz", UpdateError::Case::downloadFailed},
        {"/tampered.tar.gz", UpdateError::Case::checksumMismatch},
    };
    for (const auto& [path, expected] : cases) {
        SCOPED_TRACE(path.toStdString());
        // A session (and so a connection pool) per case: after a server closes a connection
        // unanswered, Qt resends the request and may then fail the next request to that server
        // before it is sent, as that connection's close is still being handled.
        UpdateSession session(limits);
        EXPECT_EQ(downloadError(manifestFor(path, archive), session), expected);
        EXPECT_TRUE(workFolders().isEmpty()) << workFolders().join(", ").toStdString();
    }
    EXPECT_FALSE(service->paths.contains("/elsewhere.tar.gz"));
    EXPECT_EQ(UpdateError(UpdateError::Case::checksumMismatch).message(),
              "The downloaded update failed its security check.");
}
