#pragma once
// The identity of the HTTPS test servers: a self-signed certificate for 127.0.0.1 and
// localhost, made once per test process with the openssl program and trusted by this
// process's default SSL configuration only (so requests built after the first call accept
// it, and nothing else changes). No certificate when openssl is missing or fails: the
// caller skips.
#include "support/HangGuard.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QTemporaryDir>

#include <optional>

namespace tallix::test {

struct TestTLSIdentity {
    QSslCertificate certificate;
    QSslKey key;
};

inline std::optional<TestTLSIdentity> makeTestTLSIdentity() {
    QTemporaryDir folder;
    if (!folder.isValid())
        return std::nullopt;
    const QString keyPath = folder.filePath(QStringLiteral("key.pem"));
    const QString certificatePath = folder.filePath(QStringLiteral("certificate.pem"));
    QProcess openssl;
    openssl.start(
        QStringLiteral("openssl"),
        {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("ec"),
         QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes"),
         QStringLiteral("-keyout"), keyPath, QStringLiteral("-out"), certificatePath, QStringLiteral("-days"),
         QStringLiteral("2"), QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1"),
         QStringLiteral("-addext"), QStringLiteral("subjectAltName=IP:127.0.0.1,DNS:localhost")});
    if (!openssl.waitForFinished(hangGuardMs) || openssl.exitStatus() != QProcess::NormalExit ||
        openssl.exitCode() != 0)
        return std::nullopt;
    QFile keyFile(keyPath), certificateFile(certificatePath);
    if (!keyFile.open(QIODevice::ReadOnly) || !certificateFile.open(QIODevice::ReadOnly))
        return std::nullopt;
    TestTLSIdentity identity{QSslCertificate(certificateFile.readAll(), QSsl::Pem),
                             QSslKey(keyFile.readAll(), QSsl::Ec, QSsl::Pem)};
    if (identity.certificate.isNull() || identity.key.isNull())
        return std::nullopt;
    QSslConfiguration trusting = QSslConfiguration::defaultConfiguration();
    trusting.addCaCertificate(identity.certificate);
    QSslConfiguration::setDefaultConfiguration(trusting);
    return identity;
}

// Made on the first call; the same identity after that.
inline const std::optional<TestTLSIdentity>& testTLSIdentity() {
    static const std::optional<TestTLSIdentity> identity = makeTestTLSIdentity();
    return identity;
}

} // namespace tallix::test
