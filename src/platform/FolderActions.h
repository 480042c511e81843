#pragma once
// What the branch cards do with a folder outside Tallix: show it in the file manager and
// open a terminal in it. A path is only ever a URI or a working directory, never part of a
// command line.
#include <QDBusConnection>
#include <QProcessEnvironment>
#include <QString>
#include <QUrl>

#include <chrono>
#include <functional>

namespace tallix::FolderActions {

// How long the file manager may take to answer before its folder is opened instead.
inline constexpr std::chrono::milliseconds revealTimeout{5000};

// Opens a folder when no file manager answers; false when it could not.
using OpenFolder = std::function<bool(const QUrl& folder)>;

// Asks the desktop's file manager to show the item selected in its folder
// (org.freedesktop.FileManager1.ShowItems). When no file manager answers, opens the folder
// that holds the item with openFolder (the desktop's URL opener by default). Returns at once.
void reveal(const QString& path, const QDBusConnection& bus = QDBusConnection::sessionBus(),
            OpenFolder openFolder = {});

// The same for a folder left aside under a dot-name, which a view of the folder holding it
// hides: without a file manager the folder itself is opened, and when nothing opens it, failed
// is called (on this thread, at once or once the file manager's answer is in).
void revealLeftAside(const QString& folder, std::function<void()> failed = {},
                     const QDBusConnection& bus = QDBusConnection::sessionBus(), OpenFolder openFolder = {});

// Starts the terminal of the applications table detached, with the folder as its working
// directory. False (and nothing shown) when there is no terminal or it did not start.
bool openInTerminal(const QString& path,
                    const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment());

} // namespace tallix::FolderActions
