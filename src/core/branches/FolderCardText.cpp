#include "core/branches/FolderCardText.h"

#include "core/format/CardPaths.h"

namespace tallix::FolderCardText {

QString notCheckedTitle(const QString& folder) {
    const QString name = folder.section(u'/', -1, -1, QString::SectionSkipEmpty);
    if (name.isEmpty() && folder.startsWith(u'/'))
        return QStringLiteral("/");
    return name;
}

QString notCheckedStatus() {
    return QStringLiteral("Not checked: this folder is protected");
}

QString unreadableFolder(const RepositoryInfo& repository, const QString& home) {
    return CardPaths::homeAbbreviated(CardPaths::repositoryFolder(repository.id), home);
}

QString unreadableDetail(const RepositoryInfo& repository) {
    return repository.failure.value_or(QStringLiteral("Git couldn't read this repository."));
}

QString unreadableHint(bool isExpanded) {
    return isExpanded ? QStringLiteral("Hides the details") : QStringLiteral("Shows why it couldn't be read");
}

} // namespace tallix::FolderCardText
