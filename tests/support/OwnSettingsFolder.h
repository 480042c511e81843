#pragma once
// Tallix's user defaults (saved window frames among them) in a folder of this process's own:
// the window tests run at the same time on two displays, and would otherwise share one file.
#include <QFile>
#include <QTemporaryDir>

namespace tallix::test {

inline void useOwnSettingsFolder() {
    static QTemporaryDir folder;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(folder.path()));
}

} // namespace tallix::test
