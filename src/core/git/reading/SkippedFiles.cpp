#include "core/git/reading/SkippedFiles.h"

#include "core/files/OutsideFile.h"
#include "core/files/OwnedFd.h"
#include "core/git/reading/GitAttributes.h"

#include <QCryptographicHash>
#include <QFile>
#include <QHash>
#include <QSet>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <map>
#include <sys/stat.h>
#include <unistd.h>

namespace tallix::SkippedFiles {

namespace {

// uncompared: it differs, and a conversion Tallix doesn't make may make it its object.
enum class Found { same, changed, uncompared, absent, overBudget };

// An attributes file git reads whole is far smaller; past this Tallix can't tell.
constexpr qint64 largestAttributes = qint64(1) << 20;

// Nothing in the work tree at the entry's place, as git sees it: a part of the way missing,
// or not a folder of the worktree's own (a link leads outside, and the clearing follows none).
bool isAbsence(int error) {
    return error == ENOENT || error == ENOTDIR || error == ELOOP;
}

// The object name of a blob of these bytes, its size known first.
class BlobHash {
  public:
    BlobHash(int nameSize, qint64 size)
        : m_hash(nameSize == 32 ? QCryptographicHash::Sha256 : QCryptographicHash::Sha1) {
        m_hash.addData(QByteArray("blob ") + QByteArray::number(size) + '\0');
    }
    void add(const char* bytes, qsizetype count) { m_hash.addData(QByteArrayView(bytes, count)); }
    QByteArray result() const { return m_hash.result(); }

  private:
    QCryptographicHash m_hash;
};

QByteArray blobName(const QByteArray& bytes, int nameSize) {
    BlobHash hash(nameSize, bytes.size());
    hash.add(bytes.constData(), bytes.size());
    return hash.result();
}

// Hashes what the open regular file holds, keeping its bytes when asked; nothing when it can't
// be read or its size changed.
std::optional<QByteArray> hashFile(int fd, int nameSize, qint64 size, QByteArray* bytes) {
    QFile file;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::DontCloseHandle))
        return std::nullopt;
    BlobHash hash(nameSize, size);
    QByteArray buffer(64 * 1024, Qt::Uninitialized);
    qint64 left = size;
    if (bytes)
        bytes->reserve(qsizetype(size));
    // One byte more than is left shows a file that grew.
    for (qint64 n; (n = file.read(buffer.data(), std::min<qint64>(buffer.size(), left + 1))) != 0;) {
        if (n < 0 || n > left)
            return std::nullopt;
        left -= n;
        hash.add(buffer.constData(), qsizetype(n));
        if (bytes)
            bytes->append(buffer.constData(), qsizetype(n));
    }
    if (left != 0)
        return std::nullopt;
    return hash.result();
}

// What git's convert.c counts of a file's bytes.
struct TextStats {
    qint64 crlf = 0, loneCr = 0, nul = 0, printable = 0, nonPrintable = 0;

    explicit TextStats(const QByteArray& bytes) {
        const qsizetype size = bytes.size();
        for (qsizetype i = 0; i < size; ++i) {
            const uchar c = uchar(bytes[i]);
            if (c == '\r') {
                if (i + 1 < size && bytes[i + 1] == '\n') {
                    ++crlf;
                    ++i;
                } else {
                    ++loneCr;
                }
            } else if (c == '\n') {
            } else if (c == 127) {
                ++nonPrintable;
            } else if (c < 32) {
                if (c == '\b' || c == '\t' || c == 033 || c == 014) {
                    ++printable;
                } else {
                    if (c == 0)
                        ++nul;
                    ++nonPrintable;
                }
            } else {
                ++printable;
            }
        }
        if (size >= 1 && bytes[size - 1] == '\032')
            --nonPrintable;
    }
    bool binary() const { return loneCr || nul || (printable >> 7) < nonPrintable; }
};

// The index's copy has CRLF line endings (has_crlf_in_index): git's guess then converts nothing.
bool hasCrlfText(const QByteArray& bytes) {
    if (!bytes.contains('\r'))
        return false;
    const TextStats stats(bytes);
    return !stats.binary() && stats.crlf > 0;
}

QByteArray withoutCrBeforeLf(const QByteArray& bytes) {
    QByteArray out;
    out.reserve(bytes.size());
    for (qsizetype i = 0; i < bytes.size(); ++i)
        if (!(bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n'))
            out.append(bytes[i]);
    return out;
}

QByteArray withoutCr(QByteArray bytes) {
    bytes.removeIf([](char c) { return c == '\r'; });
    return bytes;
}

// convert.c's count_ident: "$Id$" and "$Id: … $" within a line.
bool hasIdent(const QByteArray& bytes) {
    const char* cp = bytes.constData();
    qsizetype size = bytes.size();
    while (size) {
        const char ch = *cp++;
        --size;
        if (ch != '$')
            continue;
        if (size < 3)
            break;
        if (std::memcmp("Id", cp, 2) != 0)
            continue;
        const char next = cp[2];
        cp += 3;
        size -= 3;
        if (next == '$')
            return true;
        if (next != ':')
            continue;
        while (size) {
            const char c = *cp++;
            --size;
            if (c == '$')
                return true;
            if (c == '\n')
                break;
        }
    }
    return false;
}

// convert.c's ident_to_git: each "$Id: … $" back to "$Id$".
QByteArray identCollapsed(const QByteArray& bytes) {
    if (!hasIdent(bytes))
        return bytes;
    QByteArray out;
    out.reserve(bytes.size());
    const char* src = bytes.constData();
    qsizetype len = bytes.size();
    for (;;) {
        const char* dollar = static_cast<const char*>(std::memchr(src, '$', size_t(len)));
        if (!dollar)
            break;
        out.append(src, dollar + 1 - src);
        len -= dollar + 1 - src;
        src = dollar + 1;
        if (len > 3 && std::memcmp(src, "Id:", 3) == 0) {
            dollar = static_cast<const char*>(std::memchr(src + 3, '$', size_t(len - 3)));
            if (!dollar)
                break;
            if (std::memchr(src + 3, '\n', size_t(dollar - src - 3)))
                continue;
            out.append("Id$", 3);
            len -= dollar + 1 - src;
            src = dollar + 1;
        }
    }
    out.append(src, len);
    return out;
}

enum class Eol { binary, text, guess };

// What git hands its object store for the bytes (convert_to_git, no filter or encoding), given
// what attributes say; the object's own bytes are what they are hashed to.
bool convertsTo(const QByteArray& bytes, const QByteArray& objectName, Eol eol, bool ident) {
    const int nameSize = int(objectName.size());
    const auto identIf = [&](const QByteArray& form) { return ident ? identCollapsed(form) : form; };
    const TextStats stats(bytes);
    switch (eol) {
    case Eol::binary:
        return blobName(identIf(bytes), nameSize) == objectName;
    case Eol::text:
        return blobName(identIf(stats.crlf ? withoutCrBeforeLf(bytes) : bytes), nameSize) == objectName;
    case Eol::guess:
        if (bytes.isEmpty() || stats.binary() || !stats.crlf)
            return blobName(identIf(bytes), nameSize) == objectName;
        // Converted unless the object itself has CRLF text: tried both ways, the object being
        // the bytes that hash to its name.
        if (blobName(identIf(withoutCr(bytes)), nameSize) == objectName)
            return true;
        const QByteArray kept = identIf(bytes);
        return blobName(kept, nameSize) == objectName && hasCrlfText(kept);
    }
    return false;
}

using Attributes = QHash<QByteArray, GitAttributes::State>;

// convert.c's convert_attrs: the conversion on the way in; none where a filter or an encoding
// may run, which Tallix can't tell.
std::optional<std::pair<Eol, bool>> conversionOf(const Attributes& attributes, Settings::AutoCrlf autocrlf) {
    using Kind = GitAttributes::State::Kind;
    const auto state = [&](const char* name) { return attributes.value(name); };
    const GitAttributes::State filter = state("filter");
    const GitAttributes::State encoding = state("working-tree-encoding");
    if (filter.kind == Kind::value || (encoding.kind == Kind::value && !encoding.value.isEmpty()))
        return std::nullopt;
    enum class Action { undefined, binary, text, guess };
    const auto action = [](const GitAttributes::State& s) {
        switch (s.kind) {
        case Kind::set:
            return Action::text;
        case Kind::unset:
            return Action::binary;
        case Kind::unspecified:
            return Action::undefined;
        case Kind::value:
            return s.value == "input" ? Action::text
                                      : (s.value == "auto" ? Action::guess : Action::undefined);
        }
        return Action::undefined;
    };
    Action crlf = action(state("text"));
    if (crlf == Action::undefined)
        crlf = action(state("crlf"));
    if (crlf != Action::binary) {
        const GitAttributes::State eol = state("eol");
        if (eol.kind == Kind::value && (eol.value == "lf" || eol.value == "crlf") && crlf != Action::guess)
            crlf = Action::text;
    }
    if (crlf == Action::undefined)
        crlf = autocrlf == Settings::AutoCrlf::off ? Action::binary : Action::guess;
    const bool ident = state("ident").kind == Kind::set;
    switch (crlf) {
    case Action::binary:
    case Action::undefined:
        return std::pair{Eol::binary, ident};
    case Action::text:
        return std::pair{Eol::text, ident};
    case Action::guess:
        return std::pair{Eol::guess, ident};
    }
    return std::nullopt;
}

// Reads an attributes file: nothing where there is none, unsure where it can't be read whole.
GitAttributes::File attributesAt(int folder, const char* name, bool macrosAllowed, bool flaggedHere,
                                 qint64& budget) {
    GitAttributes::File unsure;
    unsure.unsure = true;
    struct stat info{};
    if (::fstatat(folder, name, &info, AT_SYMLINK_NOFOLLOW) != 0) {
        // Where its flagged file is not in the folder git reads the index's copy.
        if (errno == ENOENT && !flaggedHere)
            return {};
        return unsure;
    }
    if (!S_ISREG(info.st_mode) || info.st_size > largestAttributes)
        return unsure;
    budget -= info.st_size;
    const OwnedFd file(::openat(folder, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat opened{};
    if (!file.valid() || ::fstat(file.get(), &opened) != 0 || opened.st_ino != info.st_ino ||
        opened.st_dev != info.st_dev)
        return unsure;
    QByteArray bytes;
    if (!hashFile(file.get(), 20, qint64(opened.st_size), &bytes))
        return unsure;
    return GitAttributes::parse(bytes, macrosAllowed);
}

// An attributes file outside the work tree: the user's and the system's may be links, as git
// follows them; the repository's own is read as the rest of its files.
GitAttributes::File attributesOutside(const std::optional<QString>& path, OutsideFile::Links links,
                                      qint64& budget) {
    if (!path)
        return {};
    struct stat info{};
    if (::lstat(QFile::encodeName(*path).constData(), &info) != 0 && errno == ENOENT)
        return {};
    const std::optional<QByteArray> bytes = OutsideFile::read(*path, largestAttributes, links);
    if (!bytes) {
        GitAttributes::File unsure;
        unsure.unsure = true;
        return unsure;
    }
    budget -= bytes->size();
    return GitAttributes::parse(*bytes, true);
}

// One comparison's walk: the attributes files read once each.
class Walk {
  public:
    Walk(int root, const QList<Entry>& entries, const std::optional<Settings>& settings, qint64 budget)
        : m_root(root), m_settings(settings), m_budget(budget) {
        for (const Entry& entry : entries)
            m_flagged.insert(entry.path);
    }

    bool overBudget() const { return m_budget < 0; }
    bool needsSettings() const { return m_needsSettings; }

    Found compare(const Entry& entry) {
        QByteArrayList parts = entry.path.split('/');
        const bool folderEntry = (entry.mode & 0170000) == 0040000;
        if (folderEntry && parts.size() > 1 && parts.last().isEmpty())
            parts.removeLast();
        for (const QByteArray& part : std::as_const(parts))
            if (part.isEmpty() || part == "." || part == "..")
                return Found::changed; // no path git writes: nothing to compare
        const int nameSize = int(entry.objectName.size());
        if (nameSize != 20 && nameSize != 32)
            return Found::changed;

        // The folders on the way, the top first.
        std::deque<OwnedFd> folders;
        const auto at = [&] { return folders.empty() ? m_root : folders.back().get(); };
        for (qsizetype i = 0; i + 1 < parts.size(); ++i) {
            const int next =
                ::openat(at(), parts[i].constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (next < 0)
                return isAbsence(errno) ? Found::absent : Found::changed;
            folders.emplace_back(next);
        }
        const QByteArray& name = parts.last();
        struct stat info{};
        if (::fstatat(at(), name.constData(), &info, AT_SYMLINK_NOFOLLOW) != 0)
            return errno == ENOENT || errno == ENOTDIR ? Found::absent : Found::changed;
        // A sparse folder that is there again holds files its entry can't be compared with.
        if (folderEntry)
            return Found::changed;
        const bool linkEntry = (entry.mode & 0170000) == 0120000;
        if (S_ISLNK(info.st_mode)) {
            if (!linkEntry)
                return Found::changed;
            char target[4096];
            const ssize_t length = ::readlinkat(at(), name.constData(), target, sizeof target);
            if (length < 0 || length == ssize_t(sizeof target))
                return Found::changed;
            BlobHash hash(nameSize, length);
            hash.add(target, length);
            return hash.result() == entry.objectName ? Found::same : Found::changed;
        }
        // Where links are not made (core.symlinks off) a link's entry is a file holding its target.
        if (!S_ISREG(info.st_mode))
            return Found::changed;
        m_budget -= info.st_size;
        if (m_budget < 0)
            return Found::overBudget;
        const OwnedFd file(::openat(at(), name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        struct stat opened{};
        if (!file.valid() || ::fstat(file.get(), &opened) != 0 || !S_ISREG(opened.st_mode) ||
            opened.st_ino != info.st_ino || opened.st_dev != info.st_dev)
            return Found::changed;
        QByteArray bytes;
        const bool keep = !linkEntry && opened.st_size <= largestConverted;
        const std::optional<QByteArray> hash =
            hashFile(file.get(), nameSize, qint64(opened.st_size), keep ? &bytes : nullptr);
        if (!hash)
            return Found::changed;
        if (*hash == entry.objectName)
            return Found::same;
        // Git converts no link's target.
        if (linkEntry)
            return Found::changed;
        // A filter or an encoding may make any bytes the object: only its attributes tell.
        if (!m_settings) {
            m_needsSettings = true;
            return Found::uncompared;
        }
        const std::optional<Attributes> attributes = attributesOf(entry.path, parts, folders);
        if (m_budget < 0)
            return Found::overBudget;
        if (!attributes)
            return Found::uncompared;
        const auto conversion = conversionOf(*attributes, m_settings->autocrlf);
        if (!conversion)
            return Found::uncompared;
        return keep && convertsTo(bytes, entry.objectName, conversion->first, conversion->second)
                   ? Found::same
                   : Found::changed;
    }

  private:
    // git's stack for the path: built-in, system, user, each folder's .gitattributes from the
    // top down, info/attributes.
    std::optional<Attributes> attributesOf(const QByteArray& path, const QByteArrayList& parts,
                                           const std::deque<OwnedFd>& folders) {
        if (!m_outside) {
            m_outside = true;
            m_system = attributesOutside(m_settings->systemAttributes, OutsideFile::Links::follow, m_budget);
            m_user = attributesOutside(m_settings->userAttributes, OutsideFile::Links::follow, m_budget);
            if (m_settings->commonFolder)
                m_info = attributesOutside(*m_settings->commonFolder + QStringLiteral("/info/attributes"),
                                           OutsideFile::Links::refuse, m_budget);
            else
                m_info.unsure = true;
        }
        QList<GitAttributes::Source> sources{{&m_system, {}}, {&m_user, {}}};
        QByteArray base;
        for (qsizetype i = 0; i < parts.size(); ++i) {
            const int folder = i == 0 ? m_root : folders[size_t(i - 1)].get();
            auto found = m_inTree.find(base);
            if (found == m_inTree.end()) {
                const QByteArray own =
                    base.isEmpty() ? QByteArray(".gitattributes") : base + "/.gitattributes";
                found = m_inTree
                            .emplace(base, attributesAt(folder, ".gitattributes", i == 0,
                                                        m_flagged.contains(own), m_budget))
                            .first;
            }
            sources.append({&found->second, base});
            if (i + 1 < parts.size())
                base += (base.isEmpty() ? QByteArray() : QByteArray("/")) + parts[i];
        }
        sources.append(GitAttributes::Source{&m_info, {}});
        return GitAttributes::of(path, sources);
    }

    int m_root;
    const std::optional<Settings>& m_settings;
    qint64 m_budget;
    QSet<QByteArray> m_flagged;
    bool m_needsSettings = false;
    bool m_outside = false;
    GitAttributes::File m_system, m_user, m_info;
    std::map<QByteArray, GitAttributes::File> m_inTree; // by folder; what sources point at stays put
};

} // namespace

std::optional<Outcome> compare(const QString& folder, const QList<Entry>& entries, const CancelToken& token,
                               const std::optional<Settings>& settings, qint64 budget) {
    Outcome outcome;
    if (entries.isEmpty())
        return outcome;
    const OwnedFd root(
        ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!root.valid())
        return std::nullopt;
    Walk walk(root.get(), entries, settings, budget);
    QSet<QByteArray> paths;
    for (const Entry& entry : entries) {
        if (token.isCancelled())
            return std::nullopt;
        switch (const Found found = walk.compare(entry)) {
        case Found::overBudget:
            return std::nullopt;
        case Found::changed:
        case Found::uncompared:
            if (!paths.contains(entry.path)) {
                paths.insert(entry.path);
                outcome.changed.append(entry);
                if (found == Found::uncompared)
                    outcome.uncompared.insert(entry.path);
            }
            break;
        case Found::same:
        case Found::absent:
            break;
        }
    }
    outcome.needsSettings = walk.needsSettings();
    return outcome;
}

std::optional<QList<Entry>> changed(const QString& folder, const QList<Entry>& entries,
                                    const CancelToken& token, qint64 budget) {
    const std::optional<Outcome> outcome = compare(folder, entries, token, std::nullopt, budget);
    if (!outcome)
        return std::nullopt;
    return outcome->changed;
}

} // namespace tallix::SkippedFiles
