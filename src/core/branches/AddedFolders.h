#pragma once
// The folders the user added to the workspace, stored under one user-defaults key. Every
// reader and writer of that key goes through here.
#include <QString>
#include <QStringList>
#include <QVariant>

#include <optional>

class QSettings;

namespace tallix::AddedFolders {

inline constexpr const char* key = "tallyrig.branches.addedFolders.v1";

// The stored value as folder paths. A list written with one element reads back from the
// settings file as a plain string: that string is one folder. Empty texts and values of
// other types count as no folder.
QStringList fromValue(const QVariant& value);

// The folders stored in defaults; empty when the key is absent.
QStringList read(const QSettings& defaults);

// What append did.
struct Appended {
    bool added = false; // the list did not hold the path yet
    // Why the list could not be saved: it is kept in memory and written by the next save that
    // works.
    std::optional<QString> saveFailure;
};

// Appends path and saves the list, unless the list already holds exactly this path.
[[nodiscard]] Appended append(QSettings& defaults, const QString& path);

} // namespace tallix::AddedFolders
