#pragma once
// What Tallix does with a folder outside itself: show it in the file manager and open a
// terminal in it. A path is only ever a URI, an argument or a working directory, never part of
// a command line. Each action tells its caller when nothing could open the folder, so the view
// that was clicked can say so.
#include "platform/DesktopLauncher.h"

#include <QDBusConnection>
#include <QProcessEnvironment>
#include <QString>
#include <QUrl>

#include <chrono>
#include <functional>

namespace tallix::FolderActions {

// How long the file manager may take to answer before its folder is opened instead.
inline constexpr std::chrono::milliseconds revealTimeout{5000};

// Opens a folder when no file manager answers, and tells done whether it opened (on this
// thread, at once or later). The desktop's opener by default (DesktopLauncher::openFolder).
using OpenFolder = std::function<void(const QUrl& folder, DesktopLauncher::Opened done)>;

// Asks the desktop's file manager to show the item selected in its folder
// (org.freedesktop.FileManager1.ShowItems). When no file manager answers, opens the folder
// that holds the item with openFolder; when nothing opens that either, failed is called (on
// this thread, at once or once the desktop has answered). Returns at once.
void reveal(const QString& path, std::function<void()> failed = {},
            const QDBusConnection& bus = QDBusConnection::sessionBus(), OpenFolder openFolder = {});

// The same for a folder left aside under a dot-name, which a view of the folder holding it
// hides: without a file manager the folder itself is opened.
void revealLeftAside(const QString& folder, std::function<void()> failed = {},
                     const QDBusConnection& bus = QDBusConnection::sessionBus(), OpenFolder openFolder = {});

// Starts the terminal of the applications table (found on environment's PATH, and given
// environment) in a session of its own, with the folder as its working directory. failed is
// called, at once or later, when there is no terminal or folder, or the terminal failed (as
// DesktopLauncher::open judges). Returns at once.
void openInTerminal(const QString& path, std::function<void()> failed = {},
                    const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment(),
                    std::chrono::milliseconds settle = DesktopLauncher::openerSettle);

} // namespace tallix::FolderActions
