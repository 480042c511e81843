#pragma once
// The relay's upload token, in one file of our own that only the user can read
// (~/.local/share/Tallix/relay-upload-token): the token's UTF-8 bytes, nothing else.
#include <QByteArray>
#include <QString>

#include <optional>

namespace tallix {

class RelayMacCredentialStore {
  public:
    // Longer files are not read: no token the relay hands out is that long.
    static constexpr qint64 maximumFileBytes = 4096;

    explicit RelayMacCredentialStore(QString filePath = defaultFilePath())
        : m_filePath(std::move(filePath)) {}

    // Fixed once per process.
    static QString defaultFilePath();
    const QString& filePath() const { return m_filePath; }

    // Replaces the file's content whole or not at all (WholeFile: mode 0600, a link at the
    // path replaced, never followed). The folder is created and kept at mode 0700. Throws
    // RelayFileError with the system's reason when the folder or the file cannot be written
    // (a full disk); the token saved before stays then.
    void save(const QString& token) const;
    // Removes the file when there is one; throws RelayFileError when that fails.
    void remove() const;

    // The start-up rule: a file that exists, reads whole, is UTF-8 and is not empty.
    std::optional<QString> launchToken() const;
    // The rule of every request: throws RelaySyncError missingCredential without a file,
    // RelayFileError when it cannot be read, requestFailed when it is not UTF-8 or empty.
    // The text is used exactly as stored, no trimming.
    QString requestToken() const;

  private:
    struct Read {
        enum class Outcome { missing, failed, read } outcome;
        QByteArray bytes;
        int error = 0;
    };
    Read read() const;

    QString m_filePath;
};

} // namespace tallix
