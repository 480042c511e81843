#pragma once
// What the parts of FolderUsers::find share: the threads' working folders and descriptors
// (FolderUsers.cpp), the process's mappings (FolderUsersMappings.cpp) and where a mount no
// table lists lies (FolderUsersPlaces.cpp). Not for use outside them.
#include "core/files/OwnedFd.h"
#include "core/git/folderusers/FolderUsers.h"

#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

namespace tallix::FolderUsers::detail {

// What stopped a look at a process.
struct Unseen {
    enum class Kind {
        unreadable,   // a read failed: error says why
        tooManyFiles, // more descriptors than the bound
        unplaced,     // what path names lies on the folder's filesystem under a mount that cannot be placed
        changing,     // the descriptor at path was replaced each time it was looked at
        mounts,       // its mount table cannot be read: error says why
        overlay,      // it works on an overlay whose writable layer is named in a way that can't be placed
    };
    // What an unplaced path is to the process.
    enum class Held { file, folder, workingFolder, mappedFile };
    Kind kind = Kind::unreadable;
    int error = 0;
    std::string path; // the working folder's or descriptor's target, when one was followed
    Held held = Held::file;
};

struct Use {
    enum class Kind {
        none,   // holds nothing in the folder
        inside, // works in it or holds something in it
        unknown,
        ended,  // the entry read has let go of everything (its thread or process ended)
        hidden, // this user may not look into it: another user's, or one that forbids it
    };
    Kind kind = Kind::none;
    Unseen unseen; // for unknown

    static Use of(Kind kind) { return {kind, {}}; }
    static Use unseenAs(Unseen::Kind kind, int error = 0, std::string_view path = {}) {
        return {Kind::unknown, {kind, error, std::string(path)}};
    }
    bool holdsNothing() const { return kind == Kind::none || kind == Kind::ended || kind == Kind::hidden; }
};

// What a failed read of a process says: it ended (ENOENT, ESRCH), or this user may not look
// into it (EACCES, EPERM), so nothing says what it holds; anything else (EMFILE, ENOMEM in
// this program) leaves it unseen.
Use afterFailure(int error, std::string_view path = {});

// The same for a process's mount table, which is no file it uses.
Use mountsUnreadable(int error);

// Whether path is root or inside it.
inline bool atOrUnder(std::string_view path, std::string_view root) {
    return path == root || (path.size() > root.size() && path.starts_with(root) &&
                            (root.back() == '/' || path[root.size()] == '/'));
}

// Whether a look found something it could not place, to be kept while the look goes on: what
// else the process holds may show it inside.
inline bool isUnplaced(const Use& use) {
    return use.kind == Use::Kind::unknown && use.unseen.kind == Unseen::Kind::unplaced;
}
inline Use unplacedAt(std::string_view path, Unseen::Held held = Unseen::Held::file) {
    Use use = Use::unseenAs(Unseen::Kind::unplaced, 0, path);
    use.unseen.held = held;
    return use;
}

// One line of a mountinfo table: which folder of which filesystem a mount shows, and where.
struct MountPlace {
    dev_t device = 0; // the filesystem's, as mappings give it
    std::string root; // in the filesystem
    // Named as the kernel names what is held through the mount: from the top of its mount
    // namespace (a table names it from its reader's root).
    std::string mountPoint;
    // Placed by identity: mountPoint and root name a folder on the mount that is the target or
    // lies above it, not the mount's own root, so what the mount shows elsewhere is outside.
    bool throughFolder = false;
    // An overlay's writable layer and its work folder, as its mount options name them (empty
    // for any other mount, and for an overlay that writes nowhere), and the device of the mount
    // it is mounted on.
    std::string upper;
    std::string work;
    dev_t under = 0;
};
using MountTable = std::unordered_map<quint64, MountPlace>;

// Where path, a name the kernel gave through the mount described by place, lies in the
// filesystem; nothing when it does not name something under the mount point.
std::optional<std::string> inFileSystem(std::string_view path, const MountPlace& place);

// The folder looked for, by identity and by where it lies in its filesystem.
struct Target {
    std::string path; // its real path, as the kernel names what processes use
    dev_t device = 0;
    ino_t inode = 0;
    // Its filesystem's device as mappings give it, which is not always the one stat gives (a
    // btrfs subvolume's).
    dev_t mappedDevice = 0;
    std::string inFileSystem;
    quint64 mount = 0;        // this program's mount of it
    MountTable ownMounts;     // this program's mount namespace
    quint64 ownNamespace = 0; // that namespace's inode
};

// What the place of an item named path through place says: inside or not; unplaced where the
// name does not fit a table's place (it changed meanwhile).
Use placedAs(std::string_view path, const MountPlace& place, const Target& target,
             Unseen::Held held = Unseen::Held::file);

// Whether what is written on the overlay `place` may land in the target: its writable layer or
// its work folder lies in it, or holds it, or they are named relatively and it is mounted on the
// target's disk.
bool writesNear(const MountPlace& place, const Target& target);

// What an item held on another filesystem than the target's, named path through place, holds:
// on an overlay, what is written there lands in its writable layer; any other holds nothing.
Use placedOnOverlay(std::string_view path, const MountPlace& place, const Target& target, Unseen::Held held);

// The target or a folder above it, up to the root of this program's mount of it.
struct Ancestor {
    ino_t inode = 0;
    std::string inFileSystem;
};

struct Reading;

// Where the mount `mount` of the target's filesystem lies, found by identity from `folder`, an
// O_PATH descriptor of a folder on it: walking up from it, on that mount alone, until the target
// or a folder above it is met, whose place in the filesystem is known. Nothing when the mount's
// root comes first (a mount of a folder that holds neither), or it cannot be told. inside is
// set when the walk met the target itself. Only the target's filesystem is asked.
const MountPlace* placeByIdentity(int folder, quint64 mount, Reading& reading, bool& inside);

// A thread's root, as a chroot sets it, with its mount's place where that is on the target's
// filesystem: a table leaves out the mount of a root that is not that mount's own.
struct ThreadRoot {
    OwnedFd folder{-1}; // opened as a path
    std::string name;   // as the kernel names what the thread holds
    quint64 mount = 0;
    dev_t device = 0;
    ino_t inode = 0;
    const MountPlace* place = nullptr;
};

// One thread's mounts, read once and only when one of its links goes through a mount the scan
// has not placed yet (it lives in another mount namespace).
class ProcessMounts {
  public:
    // folder: the thread's /proc folder.
    ProcessMounts(Reading& reading, int folder) : m_reading(reading), m_folder(folder) {}

    // Where the mount `id` lies: as the scan placed it, or as this thread's table does. Nothing
    // with error set when the table cannot be read, 0 when it does not list the mount.
    const MountPlace* find(quint64 id, int& error);

    // Every mount of the thread's table, each added to the scan's, or nothing with error set.
    const MountTable* table(int& error);

    // The thread's root, nothing when it cannot be read.
    const ThreadRoot* root();

    // Whether the thread lives in this program's mount namespace; nothing with error set when
    // that cannot be read.
    std::optional<bool> inOwnNamespace(int& error);

  private:
    // The name of the thread's root, or nothing with error set.
    const std::string* rootName(int& error);

    Reading& m_reading;
    int m_folder;
    bool m_read = false;
    int m_error = 0;
    std::optional<MountTable> m_table;
    std::optional<std::string> m_rootName;
    int m_rootError = 0;
    bool m_rootLooked = false;
    std::optional<ThreadRoot> m_root;
    std::optional<bool> m_ownNamespace;
};

// What a name leads to: its file's identity and the mount it was reached through.
struct FollowedName {
    dev_t device = 0;
    ino_t inode = 0;
    quint64 mount = 0;
};

// What one scan keeps from process to process.
struct Reading {
    const Scan& scan;
    const Target& target;
    bool comparing = true;                                 // kcmp can tell threads apart
    bool querying = true;                                  // mapping tables answer PROCMAP_QUERY
    std::vector<char> mappings = std::vector<char>(65536); // a mapping table's text, in parts, or a path
    // The mounts every table read so far lists, and those placed by identity: a mount's id is
    // one across namespaces, so a table of any process places it for all.
    MountTable places;
    // The folders of each mount a walk found to lead to neither the target nor a folder above it.
    std::set<std::pair<quint64, ino_t>> deadEnds;
    std::optional<std::vector<Ancestor>> ancestors; // read on the first walk
    // How many of the places are overlays that may write into the target: while none is, a
    // file on another filesystem is nowhere near it.
    std::size_t overlaysNear = 0;
    // Whether a mapping's file may be looked at through map_files: only a program allowed to
    // restore processes may follow it.
    bool followingMappedFiles = true;
    // What a name leads to from a thread's root, by the root's mount and inode, and the name.
    std::map<std::tuple<quint64, ino_t, std::string>, std::optional<FollowedName>> namesFollowed;
    // The inodes of the files inside the target, sorted, read the first time a file mapped
    // through a name removed since is looked for by its other links; nothing when the target
    // could not be read whole.
    bool filesInsideRead = false;
    std::optional<std::vector<ino_t>> filesInside;

    Reading(const Scan& scan, const Target& target) : scan(scan), target(target) {
        for (const auto& [id, place] : target.ownMounts)
            overlaysNear += writesNear(place, target) ? 1 : 0;
    }
    // Adds a place a table lists, unless one is known for id.
    void meet(quint64 id, const MountPlace& place) {
        if (places.try_emplace(id, place).second && writesNear(place, target))
            ++overlaysNear;
    }

    // Where the mount `id` lies, as this program's mounts or those the scan met place it.
    const MountPlace* place(quint64 id) const {
        if (const auto own = target.ownMounts.find(id); own != target.ownMounts.end())
            return &own->second;
        const auto met = places.find(id);
        return met == places.end() ? nullptr : &met->second;
    }
};

// What the mappings of a process hold, read through the thread whose /proc folder is
// `folder`. Only a file mapped shared can be written through, and only by a mapping writable
// or able to be made so: private mappings (libraries, programs) keep their writes. The kernel
// is asked for the shared ones alone where it answers, which spares it writing out the rest.
Use usesMappings(int process, int folder, ProcessMounts& mounts, Reading& reading);

} // namespace tallix::FolderUsers::detail
