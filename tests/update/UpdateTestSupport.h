#pragma once
// Manifests and signing keys for the update tests (a libsodium key pair made per test), and
// reading back the files an install wrote.
#include "core/update/UpdateManifest.h"

#include <QByteArray>
#include <QFile>
#include <QString>

#include <sodium.h>

namespace tallix::test {

struct SigningKeyPair {
    QByteArray publicKey;
    QByteArray secretKey;

    static SigningKeyPair make() {
        if (sodium_init() < 0)
            return {};
        SigningKeyPair pair{QByteArray(crypto_sign_PUBLICKEYBYTES, '\0'),
                            QByteArray(crypto_sign_SECRETKEYBYTES, '\0')};
        crypto_sign_keypair(reinterpret_cast<unsigned char*>(pair.publicKey.data()),
                            reinterpret_cast<unsigned char*>(pair.secretKey.data()));
        return pair;
    }

    // Base64 of the detached signature of bytes.
    QString sign(const QByteArray& bytes) const {
        QByteArray signature(crypto_sign_BYTES, '\0');
        crypto_sign_detached(reinterpret_cast<unsigned char*>(signature.data()), nullptr,
                             reinterpret_cast<const unsigned char*>(bytes.constData()),
                             static_cast<unsigned long long>(bytes.size()),
                             reinterpret_cast<const unsigned char*>(secretKey.constData()));
        return QString::fromLatin1(signature.toBase64());
    }

    UpdateManifest signedManifest(UpdateManifest manifest) const {
        manifest.signature = sign(manifest.signedPayload());
        return manifest;
    }
};

inline UpdateManifest sampleManifest(qint64 build = 2, QString version = QStringLiteral("1.2.0")) {
    UpdateManifest manifest;
    manifest.version = std::move(version);
    manifest.build = build;
    manifest.minimumSystemVersion = QStringLiteral("2.31");
    manifest.downloadURL =
        QUrl(QStringLiteral("https://updates.example.com/Tallix-1.2.0-linux-x86_64.tar.gz"));
    manifest.sha256 = QString(64, QLatin1Char('a'));
    return manifest;
}

inline ReleaseNotes sampleNotes() {
    return ReleaseNotes{QStringLiteral("Faster refreshes"),
                        QStringLiteral("Limits update sooner after a session ends."),
                        {ReleaseHighlight{QStringLiteral("Quicker"), QStringLiteral("Less waiting."),
                                          QStringLiteral("sparkles")}}};
}

// A line that, put before a bash script, ends the script by SIGKILL right before its n-th
// command from there (a compound command's test counts, a function call counts once): a
// script cut short at each of its steps in turn, as a logout or a kill would. Given a text,
// only the commands written with it count (`$target`: those naming that variable).
inline QString killBeforeCommand(int n, QString only = {}) {
    const QString kill = QStringLiteral("__tallix_commands=$((__tallix_commands + 1)); "
                                        "[ \"$__tallix_commands\" -lt %1 ] || kill -KILL $$")
                             .arg(n);
    const QString counted = only.isEmpty() ? kill
                                           : QStringLiteral("if [[ $BASH_COMMAND == *\"%1\"* ]]; then %2; fi")
                                                 .arg(only.replace(u'$', QStringLiteral("\\$")), kill);
    return QStringLiteral("__tallix_commands=0; trap '%1' DEBUG\n").arg(counted);
}

// The file's bytes; none when it cannot be read.
inline QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace tallix::test
