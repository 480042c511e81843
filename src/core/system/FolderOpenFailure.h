#pragma once
// Why a folder the user asked to see outside Tallix did not open. The note under the button
// that was clicked says so and names the folder, so the user can go there by hand.
#include <QString>

namespace tallix {

struct FolderOpenFailure {
    enum class Kind {
        noFileManager, // Show in Files: no file manager answered and nothing opened the folder
        noTerminal,    // Open in Terminal: no terminal, or it failed as it started
    };

    Kind kind = Kind::noFileManager;
    QString folder;

    // "Tallix couldn't open a file manager. The folder is /home/me/src/app."
    QString message() const;

    friend bool operator==(const FolderOpenFailure&, const FolderOpenFailure&) = default;
};

} // namespace tallix
