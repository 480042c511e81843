#include "core/git/IgnoredEntries.h"

#include "core/files/LookWatch.h"
#include "core/files/OwnedFd.h"
#include "core/git/FolderSizer.h"

#include <QFile>
#include <QLocale>
#include <QSet>

#include <algorithm>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

namespace tallix {

std::optional<QString> IgnoredLook::cantTell() const {
    const QString whether = QStringLiteral("Tallix can't tell whether %1, which Git ignores, changes before "
                                           "it's cleared: ")
                                .arg(unmeasuredEntry);
    switch (unmeasured) {
    case Unmeasured::none:
        return std::nullopt;
    case Unmeasured::tooMany:
        return whether + QStringLiteral("it holds more than %1 files and folders.")
                             .arg(QLocale(QLocale::English).toString(IgnoredEntries::lookBound));
    case Unmeasured::tooDeep:
        return whether + QStringLiteral("its folders go more than %1 deep.").arg(IgnoredEntries::depthBound);
    case Unmeasured::unreadable:
        return whether + QStringLiteral("Tallix can't read all of it.");
    case Unmeasured::tooSlow:
        return whether +
               QStringLiteral("looking through it takes more than %1 seconds.")
                   .arg(std::chrono::duration_cast<std::chrono::seconds>(IgnoredEntries::timeBound).count());
    }
    return std::nullopt;
}

namespace IgnoredEntries {

namespace {

qint64 changedNs(const struct stat& info) {
    return qint64(info.st_ctim.tv_sec) * 1000000000 + info.st_ctim.tv_nsec;
}

struct Walk {
    dev_t device = 0;
    const CancelToken& timeUp;
    qint64 left = 0;
    IgnoredEntry found;
    IgnoredLook::Unmeasured given = IgnoredLook::Unmeasured::none;

    // Adds what name, in the folder held open at, holds; false once the walk is given up.
    bool add(int at, const char* name, int depth) {
        if (timeUp.isCancelled())
            return giveUp(IgnoredLook::Unmeasured::tooSlow);
        struct stat info{};
        if (::fstatat(at, name, &info, AT_SYMLINK_NOFOLLOW) != 0) {
            // Removed while it was walked: that shows in its folder's change time.
            if (errno == ENOENT)
                return true;
            return giveUp(IgnoredLook::Unmeasured::unreadable);
        }
        if (--left < 0)
            return giveUp(IgnoredLook::Unmeasured::tooMany);
        found.files += 1;
        found.newestChangeNs = std::max(found.newestChangeNs, changedNs(info));
        if (!S_ISDIR(info.st_mode)) {
            found.bytes += info.st_size;
            return true;
        }
        // A mount inside is never entered: its files are not this worktree's.
        if (info.st_dev != device)
            return true;
        if (depth >= depthBound)
            return giveUp(IgnoredLook::Unmeasured::tooDeep);
        const int opened = ::openat(at, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (opened < 0)
            return giveUp(IgnoredLook::Unmeasured::unreadable);
        DIR* folder = ::fdopendir(opened);
        if (!folder) {
            ::close(opened);
            return giveUp(IgnoredLook::Unmeasured::unreadable);
        }
        bool going = true;
        errno = 0;
        while (going) {
            const dirent* entry = ::readdir(folder);
            if (!entry) {
                if (errno != 0)
                    going = giveUp(IgnoredLook::Unmeasured::unreadable);
                break;
            }
            const char* child = entry->d_name;
            if ((child[0] == '.' && child[1] == '\0') ||
                (child[0] == '.' && child[1] == '.' && child[2] == '\0'))
                continue;
            going = add(::dirfd(folder), child, depth + 1);
            errno = 0;
        }
        ::closedir(folder);
        return going;
    }

    bool giveUp(IgnoredLook::Unmeasured why) {
        given = why;
        return false;
    }
};

} // namespace

bool byContents(const QString& entry) {
    return !FolderSizer::cacheName(entry);
}

IgnoredLook look(const QString& folder, const QStringList& entries, qint64 bound, const CancelToken& timeUp) {
    IgnoredLook measured;
    const auto giveUp = [&measured](IgnoredLook::Unmeasured why, const QString& entry) {
        measured.unmeasured = why;
        measured.unmeasuredEntry = entry;
        return measured;
    };
    QStringList judged;
    for (const QString& entry : entries)
        if (!entry.isEmpty() && byContents(entry))
            judged.append(entry);
    if (judged.isEmpty())
        return measured;
    const OwnedFd root(
        ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat rootInfo{};
    if (!root.valid() || ::fstat(root.get(), &rootInfo) != 0)
        return giveUp(IgnoredLook::Unmeasured::unreadable, judged.first());
    Walk walk{rootInfo.st_dev, timeUp};
    for (const QString& entry : std::as_const(judged)) {
        detail::noteLook(folder + u'/' + entry);
        QByteArrayList parts = QFile::encodeName(entry).split('/');
        parts.removeAll(QByteArray());
        if (parts.isEmpty() || parts.contains("..") || parts.contains("."))
            return giveUp(IgnoredLook::Unmeasured::unreadable, entry);
        // The folders on the way, no link followed.
        std::optional<OwnedFd> at;
        bool gone = false;
        for (qsizetype i = 0; i + 1 < parts.size(); ++i) {
            const int next = ::openat(at ? at->get() : root.get(), parts[i].constData(),
                                      O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (next < 0) {
                if (errno != ENOENT)
                    return giveUp(IgnoredLook::Unmeasured::unreadable, entry);
                gone = true;
                break;
            }
            at.emplace(next);
        }
        if (gone)
            continue;
        // Each entry on its own: a worktree's env/ and data/ together may hold more than one does.
        walk.found = {};
        walk.left = bound;
        if (!walk.add(at ? at->get() : root.get(), parts.last().constData(), 0))
            return giveUp(walk.given, entry);
        // Not there any more: nothing of it to measure.
        if (walk.found.files > 0)
            measured.entries.insert(entry, walk.found);
    }
    return measured;
}

Since compared(const Reviewed& reviewed, const QStringList& now, const IgnoredLook& measured) {
    const QSet<QString> seen(reviewed.entries.cbegin(), reviewed.entries.cend());
    bool changed = false;
    bool cantTell = measured.unmeasured != IgnoredLook::Unmeasured::none;
    for (const QString& entry : now) {
        if (!byContents(entry))
            continue;
        if (!seen.contains(entry))
            return Since::added;
        const auto then = reviewed.look.entries.constFind(entry);
        const auto found = measured.entries.constFind(entry);
        // Gone since its status listed it: nothing of it is lost.
        if (found == measured.entries.cend())
            continue;
        if (then == reviewed.look.entries.cend())
            cantTell = true;
        else if (*then != *found)
            changed = true;
    }
    if (changed)
        return Since::changed;
    return cantTell ? Since::cantTell : Since::same;
}

} // namespace IgnoredEntries

} // namespace tallix
