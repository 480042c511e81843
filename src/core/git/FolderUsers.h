#pragma once
// Which running programs are working in a folder: those whose working folder, or a file
// or folder they hold open, is at or inside it, by whatever path they reach it (a bind
// mount of the folder or of a folder inside it, another mount namespace such as a
// container's). Such a program writes through what it holds even after the folder was
// moved, so a folder they use is not one to delete.
//
// Reads /proc; blocking: call it on the pool.
#include <QList>
#include <QString>

#include <functional>
#include <optional>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

namespace tallix::FolderUsers {

struct User {
    qint32 id = 0;
    QString name; // the program's short name, as the system keeps it

    friend bool operator==(const User&, const User&) = default;
};

// Only the first this many process ids of the listing are examined.
inline constexpr int maximumProcesses = 32768;
// Only the first this many descriptors of a process are looked at.
inline constexpr int maximumDescriptors = 65536;

// How far a scan looks, and the calls through which it reads /proc.
struct Scan {
    int maximumProcesses = FolderUsers::maximumProcesses;
    int maximumDescriptors = FolderUsers::maximumDescriptors;
    // openat(2): /proc, each process's folder and threads, its descriptor listing, its name
    // and mounts, and a descriptor opened again for its mount.
    std::function<int(int folder, const char* name, int flags)> open =
        [](int folder, const char* name, int flags) { return ::openat(folder, name, flags); };
    // readdir(3): null with errno 0 at the listing's end, null with errno set when it failed.
    std::function<dirent*(DIR*)> next = [](DIR* listing) { return ::readdir(listing); };
    // statx(2) of what a working folder or descriptor leads to.
    std::function<int(int folder, const char* name, int flags, unsigned mask, struct statx* info)> statx =
        [](int folder, const char* name, int flags, unsigned mask, struct statx* info) {
            return ::statx(folder, name, flags, mask, info);
        };
};

// What a scan saw.
struct Finding {
    // The processes using the folder (this program itself never counts), in the listing's
    // order. Nothing ("couldn't check") when any process could be using it unseen: the
    // folder, the process list or the mounts cannot be read, the list holds more processes
    // than the bound, a process holds more descriptors than the bound, a process's folder,
    // working folder, descriptor listing, descriptors or mounts cannot be read for another
    // reason than the process having ended or belonging to another user (such a process is
    // passed over: this user may not look into it), or what it holds on the folder's
    // filesystem lies under a mount whose place in that filesystem cannot be told (a process
    // shut in a folder of another mount namespace).
    std::optional<QList<User>> users;
    // Then what stopped the scan, in a sentence the user can act on.
    QString uncheckedBecause;
};

// Reads only identities, never asking a filesystem anything: a mount whose server is gone
// (a dropped sshfs, an unreachable NFS server) neither fails nor hangs the scan.
Finding find(const QString& folder, const Scan& scan = {});

// The distinct names for a failure text: "node", "node, zsh", "a, b, c and 2 more".
QString describe(const QList<User>& users);

} // namespace tallix::FolderUsers
