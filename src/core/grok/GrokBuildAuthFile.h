#pragma once
// Grok Build's saved sign-ins, "auth.json" in its home folder ($GROK_HOME, else ~/.grok).
// Read only; Grok's own program rewrites it.
#include "core/async/AppError.h"
#include "core/grok/GrokCredentialSource.h"
#include "core/json/JSONValue.h"

#include <QProcessEnvironment>
#include <QString>

namespace tallix {

// The auth file exists but could not be read (not a regular file, no permission, an I/O error).
class GrokAuthFileReadError : public AppError {
  public:
    explicit GrokAuthFileReadError(QString path) : m_path(std::move(path)) {}
    QString message() const override;

  private:
    QString m_path;
};

class GrokBuildAuthFile final : public GrokCredentialSource {
  public:
    static constexpr qint64 maximumBytes = 1024 * 1024;
    // Entries whose name holds it are tried first.
    static constexpr char issuerHost[] = "auth.x.ai";

    GrokBuildAuthFile(const QString& homeDirectory, const QProcessEnvironment& environment);
    // This user's home folder and Tallix's environment.
    static GrokBuildAuthFile forCurrentUser();

    const QString& filePath() const { return m_filePath; }

    // readCredentials() on the thread pool.
    QCoro::Task<QList<GrokCredential>> load() const override;

    // No file: no credentials. A file that is not JSON, or larger than maximumBytes, throws
    // LocalToolUsageError::invalidResponse; one that cannot be read, GrokAuthFileReadError.
    // Blocks: off the main thread.
    QList<GrokCredential> readCredentials() const;

    // The usable entries: those naming the issuer host first, each group in name order.
    static QList<GrokCredential> credentials(const JSONValue& value);

  private:
    QString m_filePath;
};

} // namespace tallix
