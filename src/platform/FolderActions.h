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

// Asks the desktop's file manager to show the item selected in its folder
// (org.freedesktop.FileManager1.ShowItems). When no file manager answers, opens the folder
// that holds the item with openFolder (the desktop's URL opener by default). Returns at once.
void reveal(const QString& path, const QDBusConnection& bus = QDBusConnection::sessionBus(),
            std::function<void(const QUrl&)> openFolder = {});

// Starts the terminal of the applications table detached, with the folder as its working
// directory. False (and nothing shown) when there is no terminal or it did not start.
bool openInTerminal(const QString& path,
                    const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment());

} // namespace tallix::FolderActions
