#include "core/update/UpdateError.h"

#include "core/update/ApplicationBundle.h"

#include <QDir>

namespace tallix {

namespace {

// A folder as the user would type it: the home folder as "~".
QString shownFolder(const QString& folder) {
    const QString path = QDir::cleanPath(folder);
    const QString home = QDir::cleanPath(QDir::homePath());
    if (path == home)
        return QStringLiteral("~");
    if (home != QStringLiteral("/") && path.startsWith(home + u'/'))
        return QStringLiteral("~") + path.mid(home.size());
    return path;
}

// "Tallix can’t replace the installed app[ in <folder>][<why>]. <advice>", the advice naming the
// folder install.sh installs into unless the app is there already.
QString cannotReplace(const QString& folder, const QString& why, const QString& elsewhereAdvice,
                      const QString& installFolderAdvice) {
    const QString installFolder = ApplicationBundle::installFolder();
    QString text = QStringLiteral("Tallix can’t replace the installed app");
    if (!folder.isEmpty())
        text += QStringLiteral(" in ") + shownFolder(folder);
    text += why + QStringLiteral(". ");
    if (!folder.isEmpty() && QDir::cleanPath(folder) == QDir::cleanPath(installFolder))
        return text + installFolderAdvice;
    return text + elsewhereAdvice.arg(shownFolder(installFolder));
}

} // namespace

QString UpdateError::message() const {
    switch (m_case) {
    case Case::commandFailed:
        // QString::trimmed drops every Unicode space and line break.
        return m_output.trimmed();
    case Case::invalidManifest:
        return QStringLiteral("The update information is invalid.");
    case Case::feedUnavailable:
        return QStringLiteral("Couldn’t check for updates.");
    case Case::downloadFailed:
        return QStringLiteral("The update couldn’t be downloaded.");
    case Case::checksumMismatch:
        return QStringLiteral("The downloaded update failed its security check.");
    case Case::notPackagedApplication:
        return QStringLiteral("Software updates require the packaged app.");
    case Case::applicationNotWritable:
        return cannotReplace(m_output, {}, QStringLiteral("Move it to a writable folder such as %1."),
                             QStringLiteral("Move it to a writable folder."));
    case Case::mountFailed:
        return QStringLiteral("The downloaded update couldn’t be opened.");
    case Case::invalidApplication:
        return QStringLiteral("The downloaded app isn’t a valid Tallix update.");
    case Case::unsignedManifest:
        return QStringLiteral("The update information isn’t signed by the Tallix release key.");
    case Case::untrustedSigner:
        return QStringLiteral("The downloaded app isn’t signed by the Tallix developer.");
    case Case::exchangeUnsupported:
        return cannotReplace(m_output, QStringLiteral(": its file system can’t swap two folders in one step"),
                             QStringLiteral("Move it to a folder such as %1."),
                             QStringLiteral("Move it to a folder on another file system."));
    case Case::replacementFailed:
        return m_output.isEmpty() ? QStringLiteral("The update couldn’t be completed.")
                                  : QStringLiteral("The update couldn’t be completed. ") + m_output;
    }
    return {};
}

UpdateError UpdateError::replacementFailed(const QString& step, const QString& toolMessage,
                                           const QString& folder) {
    // The system's reason ends the tool's line ("cp: cannot create directory 'x': Read-only file
    // system"); the paths before it are the updater's own.
    const QString line = toolMessage.section(u'\n', 0, 0).trimmed();
    const qsizetype colon = line.lastIndexOf(QStringLiteral(": "));
    QString reason = colon >= 0 ? line.mid(colon + 2).trimmed() : line;
    if (!reason.isEmpty() && !reason.endsWith(u'.'))
        reason += u'.';
    QString why;
    if (step == QStringLiteral("copy"))
        why = QStringLiteral("The new version couldn’t be copied into ") + shownFolder(folder);
    else if (step == QStringLiteral("swap"))
        why = QStringLiteral("The new version couldn’t take the place of the installed one");
    if (!why.isEmpty())
        why += reason.isEmpty() ? QStringLiteral(".") : QStringLiteral(": ") + reason;
    return UpdateError(Case::replacementFailed, why);
}

QString UpdateError::userFacingMessage(const std::exception_ptr& error) {
    try {
        if (error)
            std::rethrow_exception(error);
    } catch (const AppError& e) {
        return e.message();
    } catch (...) {
    }
    return QStringLiteral("The update couldn’t be completed.");
}

} // namespace tallix
