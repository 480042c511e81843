#pragma once
// The texts of the cards for a folder the scan was not allowed to read and for a
// repository git failed to read.
#include "core/branches/BranchesSnapshot.h"

#include <QDir>
#include <QString>

namespace tallix::FolderCardText {

// The folder's last path component ("/" for the root).
QString notCheckedTitle(const QString& folder);
// "Not checked: this folder is protected"
QString notCheckedStatus();
// The repository's folder (its id without "/.git"), home-abbreviated.
QString unreadableFolder(const RepositoryInfo& repository, const QString& home = QDir::homePath());
// Why git could not read it, as the scan stored it, or a fixed sentence.
QString unreadableDetail(const RepositoryInfo& repository);
// The unreadable card's accessibility hint.
QString unreadableHint(bool isExpanded);

} // namespace tallix::FolderCardText
