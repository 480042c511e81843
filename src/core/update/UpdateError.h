#pragma once
// The errors of the whole update path (manifests, checks, download, install), each with the
// sentence the update views show.
#include "core/async/AppError.h"

#include <QString>

#include <exception>

namespace tallix {

class UpdateError final : public AppError {
  public:
    enum class Case {
        commandFailed, // a tool we ran failed; carries its error output
        invalidManifest,
        feedUnavailable,
        downloadFailed,
        checksumMismatch,
        notPackagedApplication,
        applicationNotWritable,
        mountFailed, // the downloaded archive could not be listed or unpacked
        invalidApplication,
        unsignedManifest,
        untrustedSigner,
    };

    explicit UpdateError(Case c) : m_case(c) {}
    static UpdateError commandFailed(QString output) {
        return UpdateError(Case::commandFailed, std::move(output));
    }

    Case errorCase() const { return m_case; }
    // commandFailed's text as it was given.
    const QString& output() const { return m_output; }

    QString message() const override;

    // The failure text for any error: an AppError's message, otherwise
    // "The update couldn’t be completed.".
    static QString userFacingMessage(const std::exception_ptr& error);

  private:
    UpdateError(Case c, QString output) : m_case(c), m_output(std::move(output)) {}

    Case m_case;
    QString m_output;
};

} // namespace tallix
