#pragma once
// How the cards write folders: under the home folder with "~", and a repository by its
// folder rather than its git directory.
#include <QDir>
#include <QString>

namespace tallix::CardPaths {

// "~" for home itself, "~/rest" for a path inside it; any other path unchanged, a sibling
// whose name merely starts with home's ("/home/meg" beside "/home/me") included. A trailing
// "/" on home changes nothing.
QString homeAbbreviated(const QString& path, const QString& home = QDir::homePath());

// A repository id without one trailing "/.git".
QString repositoryFolder(const QString& repositoryID);

} // namespace tallix::CardPaths
