#include "core/git/clearing/BranchSections.h"

#include "core/files/NoReplaceRename.h"
#include "core/files/OwnedFd.h"
#include "core/files/SystemError.h"
#include "core/files/Utf8Text.h"
#include "core/files/WholeFile.h"
#include "core/git/clearing/LeftLocks.h"
#include "core/git/reading/GitConfigSyntax.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tallix::BranchSections {

namespace {

using GitConfigSyntax::isSpace;

// One setting as git reads it: its section as git names it ("branch.x", the part before the
// subsection in lower case), its key in lower case, its value.
struct Setting {
    QByteArray section;
    QByteArray key;
    std::optional<QByteArray> value;
    // A tab or a carriage return between words of the value, unquoted: git 2.39 reads each as a
    // space, later versions keep them.
    bool readApart = false;

    friend bool operator==(const Setting&, const Setting&) = default;
};

struct Parsed {
    QList<Setting> settings;
    bool includes = false;
};

bool isInclude(const QByteArray& section) {
    for (const char* base : {"include", "includeif"}) {
        const QByteArrayView name(base);
        if (section == name || (section.startsWith(name) && section.at(name.size()) == '.'))
            return true;
    }
    return false;
}

// Every setting of the config in order, as git's reader gives them; nothing where it stops.
std::optional<Parsed> parse(QByteArrayView config) {
    Parsed parsed;
    // About a setting a line: the list is made once at a config of thousands of sections.
    parsed.settings.reserve(config.count('\n') + 1);
    const bool read = GitConfigSyntax::walk(config, [&parsed](GitConfigSyntax::Setting&& read) {
        parsed.includes = parsed.includes || isInclude(read.section);
        Setting setting{std::move(read.section), std::move(read.key), std::nullopt};
        if (read.value) {
            setting.readApart = read.value->kept != read.value->folded;
            setting.value = std::move(read.value->folded);
        }
        parsed.settings.append(std::move(setting));
    });
    if (!read)
        return std::nullopt;
    return parsed;
}

// The config a removal last left, as read: a clearing's next row or batch finds the config as the
// last one left it, which then needs one read instead of two. Shared by the threads reads run on.
struct LastLeft {
    QByteArray bytes;
    std::shared_ptr<const Parsed> parsed;
};

// Never destroyed: a read on the pool may still ask for it while the process exits.
std::mutex& lastLeftLock() {
    static std::mutex* const lock = new std::mutex;
    return *lock;
}
LastLeft& lastLeft() {
    static LastLeft* const left = new LastLeft;
    return *left;
}

std::shared_ptr<const Parsed> parsedAsLeft(QByteArrayView config) {
    const std::lock_guard<std::mutex> hold(lastLeftLock());
    const LastLeft& left = lastLeft();
    return left.parsed && QByteArrayView(left.bytes) == config ? left.parsed : nullptr;
}

void leave(const QByteArray& bytes, std::shared_ptr<const Parsed> parsed) {
    const std::lock_guard<std::mutex> hold(lastLeftLock());
    lastLeft() = {bytes, std::move(parsed)};
}

// git's own match of a header line against the section name it removes ("branch.x"), to the
// letter: the base compared as written, a backslash in the subsection skipped, whatever follows
// the closing quote but spaces ending the match. A number past the header where it matches, 0
// where it doesn't, -1 where git would read past the line (a last line ending in a backslash)
// or past the name (an escaped ']' where the name ends), whose bytes no one can tell.
qsizetype gitsMatch(const char* line, const char* name) {
    const qsizetype nameLength = qsizetype(std::strlen(name));
    qsizetype i = 0;
    qsizetype j = 0;
    bool dot = false;
    if (line[i] != '[')
        return 0;
    for (i = 1; line[i] && line[i] != ']'; ++i) {
        if (!dot && isSpace(uchar(line[i]))) {
            dot = true;
            if (name[j++] != '.')
                break;
            for (++i; isSpace(uchar(line[i])); ++i) {
            }
            if (line[i] != '"')
                break;
            continue;
        }
        if (line[i] == '\\' && dot) {
            ++i;
            if (!line[i])
                return name[j] ? 0 : -1;
        } else if (line[i] == '"' && dot) {
            for (++i; isSpace(uchar(line[i])); ++i) {
            }
            break;
        }
        if (line[i] != name[j++])
            break;
    }
    if (line[i] != ']')
        return 0;
    if (j > nameLength)
        return -1;
    return name[j] == 0 ? i : 0;
}

// The one name a header line without backslashes can match as gitsMatch does, which needs no
// look at the names: nothing where it matches none.
std::optional<QByteArray> matchedName(QByteArrayView line) {
    QByteArray name;
    qsizetype i = 1;
    bool dot = false;
    while (i < line.size() && line[i] != ']') {
        if (!dot && isSpace(uchar(line[i]))) {
            dot = true;
            name.append('.');
            for (++i; i < line.size() && isSpace(uchar(line[i])); ++i) {
            }
            if (i == line.size() || line[i] != '"')
                break;
            ++i;
            continue;
        }
        if (line[i] == '"' && dot) {
            for (++i; i < line.size() && isSpace(uchar(line[i])); ++i) {
            }
            break;
        }
        name.append(line[i]);
        ++i;
    }
    if (i < line.size() && line[i] == ']')
        return name;
    return std::nullopt;
}

// Which of names a header line is to git (none: no one's); nothing where git would read past it.
std::optional<std::optional<QByteArray>> headerOf(QByteArrayView line, const QSet<QByteArray>& names) {
    if (!line.contains('\\')) {
        std::optional<QByteArray> name = matchedName(line);
        if (name && names.contains(*name))
            return name;
        return std::optional<QByteArray>();
    }
    // Rare: git's own walk, name by name, on the line ended as git's buffer ends it.
    const QByteArray ended = line.toByteArray();
    for (const QByteArray& name : names) {
        const qsizetype match = gitsMatch(ended.constData(), name.constData());
        if (match < 0)
            return std::nullopt;
        if (match > 0)
            return std::optional(name);
    }
    return std::optional<QByteArray>();
}

// The first non-space of a line, or its size.
qsizetype firstNonSpace(QByteArrayView line) {
    qsizetype first = 0;
    while (first < line.size() && isSpace(uchar(line[first])))
        ++first;
    return first;
}

// What git's removal of names' sections takes out, line by line: a line whose first non-space is
// '[' is a header, removed with every line after it up to the next header when it is one of
// names'.
struct Removal {
    QByteArray kept;           // the config after it
    QSet<QByteArray> matched;  // the names a header of was removed
    QList<QByteArrayView> out; // the lines taken out, each with its line end
};

// Nothing where git's outcome can't be told, or where git refuses to remove anything (a line of
// 512 KiB or more).
std::optional<Removal> removed(QByteArrayView config, const QSet<QByteArray>& names) {
    static constexpr qsizetype longestLine = 512 * 1024 - 1;
    Removal removal;
    removal.kept.reserve(config.size());
    std::optional<QByteArray> removing;
    qsizetype at = 0;
    while (at < config.size()) {
        const qsizetype newline = config.indexOf('\n', at);
        const qsizetype end = newline < 0 ? config.size() : newline + 1;
        const QByteArrayView line = config.sliced(at, end - at);
        at = end;
        if (line.size() > longestLine)
            return std::nullopt;
        const qsizetype first = firstNonSpace(line);
        if (first < line.size() && line[first] == '[') {
            const std::optional<std::optional<QByteArray>> theirs = headerOf(line.sliced(first), names);
            if (!theirs)
                return std::nullopt;
            removing = *theirs;
            if (removing)
                removal.matched.insert(*removing);
        }
        if (removing)
            removal.out.append(line);
        else
            removal.kept.append(line);
    }
    return removal;
}

QHash<QByteArray, QString> namesOf(const QSet<QString>& branches) {
    QHash<QByteArray, QString> names;
    for (const QString& branch : branches)
        names.insert("branch." + branch.toUtf8(), branch);
    return names;
}

// read(), of a file with includes too: its own settings are what `git config --local` lists
// (which follows none), and git's removal changes it alone.
std::optional<Read> readFile(const QByteArray& config, const QSet<QString>& branches, bool includes) {
    if (config.size() > maximumBytes || config.contains('\0'))
        return std::nullopt;
    std::shared_ptr<const Parsed> before = parsedAsLeft(config);
    if (!before) {
        std::optional<Parsed> read = parse(config);
        if (!read)
            return std::nullopt;
        before = std::make_shared<const Parsed>(std::move(*read));
    }
    if (before->includes && !includes)
        return std::nullopt;
    const QHash<QByteArray, QString> names = namesOf(branches);
    const QList<QByteArray> keys = names.keys();
    std::optional<Removal> removal = removed(config, QSet<QByteArray>(keys.cbegin(), keys.cend()));
    if (!removal)
        return std::nullopt;
    std::optional<Parsed> parsedAfter = parse(removal->kept);
    if (!parsedAfter)
        return std::nullopt;
    const auto after = std::make_shared<const Parsed>(std::move(*parsedAfter));

    // The branches' entries by the section git reads each in, and the others; nothing where what
    // git reads after its removal is not what it read before, the branches' entries alone gone.
    const auto entriesBy = [&](const QHash<QByteArray, QString>& sections) -> std::optional<Read> {
        Read read;
        QList<Setting> others;
        others.reserve(before->settings.size());
        for (const Setting& setting : before->settings) {
            const auto branch = sections.constFind(setting.section);
            if (branch == sections.cend()) {
                others.append(setting);
                continue;
            }
            if (setting.readApart)
                return std::nullopt;
            Entry entry{QString::fromLatin1(setting.key), std::nullopt};
            if (setting.value) {
                entry.value = Utf8Text::strict(*setting.value);
                if (!entry.value)
                    return std::nullopt;
            }
            read.entries[*branch].append(std::move(entry));
        }
        if (after->settings != others)
            return std::nullopt;
        return read;
    };
    std::optional<Read> read = entriesBy(names);
    if (!read) {
        // The old form (`[branch.Name]`), which git's removal of branch.Name takes out, git reads
        // in lower case: its settings are what the branch loses.
        QHash<QByteArray, QString> sections = names;
        QSet<QByteArray> shared;
        for (auto name = names.cbegin(); name != names.cend(); ++name) {
            QByteArray lowered = name.key();
            std::transform(lowered.begin(), lowered.end(), lowered.begin(),
                           [](char c) { return GitConfigSyntax::lower(uchar(c)); });
            if (lowered == name.key() || names.contains(lowered))
                continue;
            if (sections.contains(lowered))
                shared.insert(lowered);
            sections.insert(lowered, name.value());
        }
        // Where two of the branches would share those settings, whose they are can't be told.
        for (const QByteArray& name : std::as_const(shared))
            sections.remove(name);
        if (sections.size() > names.size())
            read = entriesBy(sections);
        if (!read)
            return std::nullopt;
    }
    for (const QByteArray& name : std::as_const(removal->matched))
        read->sectioned.insert(names.value(name));
    leave(removal->kept, after);
    read->bytes = std::move(removal->kept);
    return read;
}

} // namespace

std::optional<Read> read(const QByteArray& config, const QSet<QString>& branches) {
    return readFile(config, branches, false);
}

std::optional<Sections> sections(const QByteArray& config, const QSet<QString>& branches) {
    if (config.size() > maximumBytes || config.contains('\0'))
        return std::nullopt;
    const QHash<QByteArray, QString> names = namesOf(branches);
    const QList<QByteArray> keys = names.keys();
    const std::optional<Removal> removal = removed(config, QSet<QByteArray>(keys.cbegin(), keys.cend()));
    if (!removal)
        return std::nullopt;
    Sections found;
    for (const QByteArray& name : removal->matched)
        found.branches.insert(names.value(name));
    for (QByteArrayView line : removal->out) {
        if (line.endsWith('\n'))
            line.chop(1);
        found.lines.append(line.toByteArray());
    }
    if (std::optional<Read> read = readFile(config, branches, true))
        found.entries = std::move(read->entries);
    return found;
}

namespace {

// Whether a line's value goes on past its end: it ends in a backslash git takes as an escape.
bool continues(QByteArrayView line) {
    if (line.endsWith('\n'))
        line.chop(1);
    if (line.endsWith('\r'))
        line.chop(1);
    qsizetype backslashes = 0;
    while (backslashes < line.size() && line[line.size() - 1 - backslashes] == '\\')
        ++backslashes;
    return backslashes % 2 == 1;
}

// `[branch "<name>"]` as git writes a section's header.
QByteArray sectionHeader(const QString& branch) {
    QByteArray header = "[branch \"";
    for (const char c : branch.toUtf8()) {
        if (c == '"' || c == '\\')
            header += '\\';
        header += c;
    }
    return header + "\"]";
}

} // namespace

std::optional<QByteArray> withKey(const QByteArray& config, const QString& branch, const QString& key) {
    const QByteArray name = "branch." + branch.toUtf8();
    const QByteArray keyName = key.toLatin1();
    if (config.size() > maximumBytes || config.contains('\0') || keyName.isEmpty() ||
        QString::fromLatin1(keyName) != key || !GitConfigSyntax::isAlpha(uchar(keyName[0])) ||
        !std::all_of(keyName.cbegin(), keyName.cend(), [](char c) {
            return GitConfigSyntax::isKeyChar(uchar(c)) && GitConfigSyntax::lower(uchar(c)) == c;
        }))
        return std::nullopt;
    const std::optional<Parsed> before = parse(config);
    if (!before)
        return std::nullopt;

    // Where the branch's last section ends: its last entry's last line, or its header's.
    std::optional<qsizetype> end;
    bool inSection = false;
    bool continued = false;
    qsizetype at = 0;
    while (at < config.size()) {
        const qsizetype newline = config.indexOf('\n', at);
        const qsizetype lineEnd = newline < 0 ? config.size() : newline + 1;
        const QByteArrayView line = QByteArrayView(config).sliced(at, lineEnd - at);
        at = lineEnd;
        if (!continued) {
            const qsizetype first = firstNonSpace(line);
            // A comment's backslash continues nothing.
            if (first == line.size() || line[first] == '#' || line[first] == ';')
                continue;
            if (line[first] == '[') {
                const std::optional<std::optional<QByteArray>> theirs = headerOf(line.sliced(first), {name});
                if (!theirs)
                    return std::nullopt;
                inSection = theirs->has_value();
            }
        }
        if (inSection)
            end = lineEnd;
        continued = continues(line);
    }
    const QByteArray added = '\t' + keyName + '\n';
    QByteArray bytes;
    if (end) {
        bytes = config.left(*end);
        if (!bytes.endsWith('\n'))
            bytes += '\n';
        bytes += added + config.mid(*end);
    } else {
        bytes = config;
        if (!bytes.isEmpty() && !bytes.endsWith('\n'))
            bytes += '\n';
        bytes += sectionHeader(branch) + '\n' + added;
    }

    // Git reads what it read before, with the key after every other of the branch's.
    const std::optional<Parsed> after = parse(bytes);
    const QList<Setting>& was = before->settings;
    if (!after || after->includes != before->includes || after->settings.size() != was.size() + 1)
        return std::nullopt;
    qsizetype p = 0;
    while (p < was.size() && after->settings[p] == was[p])
        ++p;
    if (after->settings[p] != Setting{name, keyName, std::nullopt} ||
        !std::equal(was.cbegin() + p, was.cend(), after->settings.cbegin() + p + 1) ||
        std::any_of(was.cbegin() + p, was.cend(), [&name](const Setting& s) { return s.section == name; }))
        return std::nullopt;
    return bytes;
}

bool keepsOwner(const QString& path) {
    const uid_t user = ::geteuid();
    if (user == 0)
        return true;
    struct stat file{};
    // replace() says why it can't look at it.
    if (::lstat(QFile::encodeName(path).constData(), &file) != 0 || !S_ISREG(file.st_mode))
        return true;
    if (file.st_uid != user)
        return false;
    // The group a file made in its folder gets.
    gid_t made = ::getegid();
    struct stat folder{};
    if (::stat(QFile::encodeName(QFileInfo(path).path()).constData(), &folder) == 0 &&
        (folder.st_mode & S_ISGID) != 0)
        made = folder.st_gid;
    if (file.st_gid == made || file.st_gid == ::getegid())
        return true;
    const int count = ::getgroups(0, nullptr);
    if (count <= 0)
        return false;
    std::vector<gid_t> groups(std::size_t(count), 0);
    const int listed = ::getgroups(count, groups.data());
    return listed > 0 &&
           std::find(groups.cbegin(), groups.cbegin() + listed, file.st_gid) != groups.cbegin() + listed;
}

namespace {

bool sameEntry(const struct stat& one, const struct stat& other) {
    return one.st_dev == other.st_dev && one.st_ino == other.st_ino;
}

bool sameContent(const struct stat& one, const struct stat& other) {
    return sameEntry(one, other) && one.st_size == other.st_size &&
           one.st_mtim.tv_sec == other.st_mtim.tv_sec && one.st_mtim.tv_nsec == other.st_mtim.tv_nsec;
}

} // namespace

QString draftOf(const QString& lock) {
    // One token per process: a plan made again names the same file, and no other process's can.
    static const QString token =
        QString::number(QRandomGenerator::system()->generate64(), 16).rightJustified(16, u'0');
    const QFileInfo where(lock);
    return where.path() + QStringLiteral("/.tallix-") + token + u'-' + where.fileName();
}

std::optional<Refusal> replace(const QString& path, const QByteArray& expected, const QByteArray& bytes,
                               const QString& draft) {
    const QByteArray file = QFile::encodeName(path);
    const QString lockPath = path + QStringLiteral(".lock");
    const QByteArray lockFile = QFile::encodeName(lockPath);
    const QByteArray draftFile = QFile::encodeName(draft);
    const QString leftAsItWas = QStringLiteral("so Tallix left it as it was");
    const QString changed = QStringLiteral("%1 changed since Tallix read it, %2.").arg(path, leftAsItWas);
    const auto refused = [](const QString& why) { return std::optional<Refusal>(Refusal{why, false}); };
    if (expected.size() > maximumBytes)
        return refused(QStringLiteral("%1 is larger than Tallix reads, %2.").arg(path, leftAsItWas));

    struct stat first{};
    if (::lstat(file.constData(), &first) != 0)
        return refused(QStringLiteral("Tallix couldn't look at %1: %2.").arg(path, SystemError::text(errno)));
    if (S_ISLNK(first.st_mode))
        return refused(QStringLiteral("%1 is a link, %2.").arg(path, leftAsItWas));
    if (!S_ISREG(first.st_mode))
        return refused(QStringLiteral("%1 isn't a plain file, %2.").arg(path, leftAsItWas));

    // The lock comes into being holding all it will hold, owner and mode too: written and synced
    // as the draft, which the step's note names, then linked in under the lock's name, which fails
    // where anything is there, as git's own lock does. So a lock Tallix leaves, ended at any
    // instant and on any file system, holds what it writes, which is what proves it Tallix's at the
    // next start (LeftLocks): an empty one is another's.
    int lock = ::open(draftFile.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (lock < 0)
        return refused(QStringLiteral("Tallix couldn't write %1, so it left %2 as it was: %3.")
                           .arg(draft, path, SystemError::text(errno)));
    struct stat made{};
    const bool known = ::fstat(lock, &made) == 0;
    // From here every failure takes away what this call made (the draft, the lock once linked),
    // and nothing else.
    const auto failed = [&](const QString& why, bool leftToGit = false) {
        if (lock >= 0)
            ::close(std::exchange(lock, -1));
        for (const QByteArray& name : {lockFile, draftFile}) {
            struct stat there{};
            if (known && ::lstat(name.constData(), &there) == 0 && sameEntry(there, made))
                ::unlink(name.constData());
        }
        return std::optional<Refusal>(Refusal{why, leftToGit});
    };
    const auto notWritten = [&](const QString& why) {
        return failed(QStringLiteral("Tallix couldn't write %1, so it left %2 as it was: %3.")
                          .arg(lockPath, path, why));
    };
    if (!known)
        return notWritten(SystemError::text(errno));
    // Owner first: a change of owner takes the set-id bits off, which the mode then puts back.
    if ((made.st_uid != first.st_uid || made.st_gid != first.st_gid) &&
        ::fchown(lock, first.st_uid, first.st_gid) != 0)
        return failed(QStringLiteral("Tallix couldn't keep the owner of %1, %2: %3.")
                          .arg(path, leftAsItWas, SystemError::text(errno)));
    if (::fchmod(lock, first.st_mode & 07777) != 0)
        return notWritten(SystemError::text(errno));
    if (const std::optional<QString> why = WholeFile::writeAll(lock, bytes))
        return notWritten(*why);
    if (::fsync(lock) != 0)
        return notWritten(SystemError::text(errno));
    // A close can report a write the sync did not (on some network file systems).
    const int closed = ::close(std::exchange(lock, -1));
    if (closed != 0 && errno != EINTR)
        return notWritten(SystemError::text(errno));
    if (::linkat(AT_FDCWD, draftFile.constData(), AT_FDCWD, lockFile.constData(), 0) != 0) {
        const int error = errno;
        if (error == EEXIST)
            return failed(LeftLocks::busy(lockPath));
        if (NoReplaceRename::makesNoLinks(error))
            return failed(QStringLiteral("The file system %1 is on makes no hard links, so Tallix left "
                                         "it to Git.")
                              .arg(path),
                          true);
        return failed(QStringLiteral("Tallix couldn't make Git's lock %1: %2.")
                          .arg(lockPath, SystemError::text(error)));
    }
    // The draft's name goes before the lock can take the file's place.
    if (::unlink(draftFile.constData()) != 0)
        return notWritten(SystemError::text(errno));

    // Under the lock no git changes the file: what it holds now is what git would change.
    const OwnedFd current(::open(file.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!current.valid()) {
        if (errno == ELOOP)
            return failed(QStringLiteral("%1 is a link, %2.").arg(path, leftAsItWas));
        return failed(QStringLiteral("Tallix couldn't open %1: %2.").arg(path, SystemError::text(errno)));
    }
    struct stat info{};
    if (::fstat(current.get(), &info) != 0)
        return failed(QStringLiteral("Tallix couldn't look at %1: %2.").arg(path, SystemError::text(errno)));
    if (!S_ISREG(info.st_mode))
        return failed(QStringLiteral("%1 isn't a plain file, %2.").arg(path, leftAsItWas));
    // The lock has the owner and mode the file had when first seen.
    if (info.st_size != expected.size() || info.st_uid != first.st_uid || info.st_gid != first.st_gid ||
        (info.st_mode & 07777) != (first.st_mode & 07777))
        return failed(changed);
    const std::optional<QByteArray> now = WholeFile::readAt(current.get(), 0, expected.size() + 1);
    if (!now)
        return failed(QStringLiteral("Tallix couldn't read %1: %2.").arg(path, SystemError::text(errno)));
    if (*now != expected)
        return failed(changed);

    // Right before the rename: the file is still the one compared, the lock still the one made.
    struct stat fileNow{};
    if (::lstat(file.constData(), &fileNow) != 0 || !sameContent(fileNow, info))
        return failed(changed);
    struct stat lockNow{};
    if (::lstat(lockFile.constData(), &lockNow) != 0 || !sameEntry(lockNow, made))
        return refused(
            QStringLiteral("Something took Tallix's lock %1 away while it wrote it, so it left %2 as it was.")
                .arg(lockPath, path));
    if (::rename(lockFile.constData(), file.constData()) != 0)
        return failed(QStringLiteral("Tallix couldn't put %1 in place of %2, so it left that as it was: %3.")
                          .arg(lockPath, path, SystemError::text(errno)));
    if (const std::optional<QString> why = WholeFile::syncFolder(QFileInfo(path).path()))
        return refused(
            QStringLiteral("Tallix changed %1, but couldn't sync its folder, so the change may not "
                           "outlast a power cut: %2.")
                .arg(path, *why));
    return std::nullopt;
}

QString digest(QByteArrayView bytes) {
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

} // namespace tallix::BranchSections
