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
        applicationNotWritable, // carries the folder holding the app
        mountFailed,            // the downloaded archive could not be listed or unpacked
        invalidApplication,
        unsignedManifest,
        untrustedSigner,
        // The folder holding the app cannot swap two folders in one step; carries the folder.
        exchangeUnsupported,
        // The updater failed after Tallix quit and started this build again; carries why.
        replacementFailed,
    };

    explicit UpdateError(Case c) : m_case(c) {}
    static UpdateError commandFailed(QString output) {
        return UpdateError(Case::commandFailed, std::move(output));
    }
    static UpdateError applicationNotWritable(QString folder) {
        return UpdateError(Case::applicationNotWritable, std::move(folder));
    }
    static UpdateError exchangeUnsupported(QString folder) {
        return UpdateError(Case::exchangeUnsupported, std::move(folder));
    }
    // The updater's step that failed after Tallix quit ("copy": the new build into the folder
    // beside the installed one; "swap": the exchange of the two) and the first line of what its
    // tool said.
    static UpdateError replacementFailed(const QString& step, const QString& toolMessage,
                                         const QString& folder);

    Case errorCase() const { return m_case; }
    // What the case carries: commandFailed's text as it was given, the folder, the reason.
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
