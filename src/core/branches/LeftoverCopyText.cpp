#include "core/branches/LeftoverCopyText.h"

#include "core/branches/BoardText.h"
#include "core/format/CardPaths.h"
#include "core/format/Formatting.h"

namespace tallix::LeftoverCopyText {

QString title(const LeftoverCopy& copy) {
    const qsizetype n = copy.items.size();
    return QString::number(n) +
           (n == 1 ? QStringLiteral(" branch") : QStringLiteral(" branches and worktrees")) +
           QStringLiteral(" in an older copy of ") + copy.projectName;
}

QString folder(const LeftoverCopy& copy, const QString& home) {
    return CardPaths::homeAbbreviated(CardPaths::repositoryFolder(copy.repository.id), home);
}

Status status(const LeftoverCopy& copy) {
    const qsizetype unsaved = copy.unsavedCount();
    if (unsaved >= 1)
        return {QString::number(unsaved) +
                    (unsaved == 1 ? QStringLiteral(" holds") : QStringLiteral(" hold")) +
                    QStringLiteral(" work that's only on this computer"),
                true};
    return {QStringLiteral("Pushed, but not on main yet"), false};
}

QString meta(const LeftoverCopy& copy, const QDateTime& now) {
    QString text = copy.lastUsedAt ? QStringLiteral("Last used ") + BoardText::age(*copy.lastUsedAt, now)
                                   : QStringLiteral("Not used lately");
    const qint64 bytes = copy.bytes();
    if (bytes >= 1)
        text += QStringLiteral(" · ") + Formatting::fileCount(bytes);
    return text;
}

QString explanation(const LeftoverCopy& copy) {
    return QStringLiteral("Another copy of ") + copy.projectName +
           QStringLiteral(" is newer, and nobody has used this one for a week. Keep what matters from "
                          "these, then the copy can go.");
}

} // namespace tallix::LeftoverCopyText
