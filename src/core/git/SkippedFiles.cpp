#include "core/git/SkippedFiles.h"

#include "core/files/OwnedFd.h"
#include "core/git/GitIndex.h"

#include <QCryptographicHash>
#include <QFile>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tallix::SkippedFiles {

namespace {

enum class Found { same, changed, absent, overBudget };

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

// Hashes what the open regular file holds; nothing when it can't be read or its size changed.
std::optional<QByteArray> hashFile(int fd, int nameSize, qint64 size) {
    QFile file;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::DontCloseHandle))
        return std::nullopt;
    BlobHash hash(nameSize, size);
    QByteArray buffer(64 * 1024, Qt::Uninitialized);
    qint64 left = size;
    // One byte more than is left shows a file that grew.
    for (qint64 n; (n = file.read(buffer.data(), std::min<qint64>(buffer.size(), left + 1))) != 0;) {
        if (n < 0 || n > left)
            return std::nullopt;
        left -= n;
        hash.add(buffer.constData(), qsizetype(n));
    }
    if (left != 0)
        return std::nullopt;
    return hash.result();
}

Found compare(int root, const GitParsing::IndexLinks::Skipped& entry, qint64& budget) {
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

    OwnedFd folder(-1);
    int at = root;
    for (qsizetype i = 0; i + 1 < parts.size(); ++i) {
        const int next = ::openat(at, parts[i].constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (next < 0)
            return isAbsence(errno) ? Found::absent : Found::changed;
        folder.reset(next);
        at = next;
    }
    const QByteArray& name = parts.last();
    struct stat info{};
    if (::fstatat(at, name.constData(), &info, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT || errno == ENOTDIR ? Found::absent : Found::changed;
    // A sparse folder that is there again holds files its entry can't be compared with.
    if (folderEntry)
        return Found::changed;
    const bool linkEntry = (entry.mode & 0170000) == 0120000;
    if (S_ISLNK(info.st_mode)) {
        if (!linkEntry)
            return Found::changed;
        char target[4096];
        const ssize_t length = ::readlinkat(at, name.constData(), target, sizeof target);
        if (length < 0 || length == ssize_t(sizeof target))
            return Found::changed;
        BlobHash hash(nameSize, length);
        hash.add(target, length);
        return hash.result() == entry.objectName ? Found::same : Found::changed;
    }
    // Where links are not made (core.symlinks off) a link's entry is a file holding its target.
    if (!S_ISREG(info.st_mode))
        return Found::changed;
    budget -= info.st_size;
    if (budget < 0)
        return Found::overBudget;
    const OwnedFd file(::openat(at, name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat opened{};
    if (!file.valid() || ::fstat(file.get(), &opened) != 0 || !S_ISREG(opened.st_mode) ||
        opened.st_ino != info.st_ino || opened.st_dev != info.st_dev)
        return Found::changed;
    const std::optional<QByteArray> hash = hashFile(file.get(), nameSize, qint64(opened.st_size));
    return hash && *hash == entry.objectName ? Found::same : Found::changed;
}

} // namespace

std::optional<QStringList> changed(const QString& folder,
                                   const QList<GitParsing::IndexLinks::Skipped>& entries,
                                   const CancelToken& token, qint64 budget) {
    QStringList paths;
    if (entries.isEmpty())
        return paths;
    const OwnedFd root(
        ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!root.valid())
        return std::nullopt;
    for (const GitParsing::IndexLinks::Skipped& entry : entries) {
        if (token.isCancelled())
            return std::nullopt;
        switch (compare(root.get(), entry, budget)) {
        case Found::overBudget:
            return std::nullopt;
        case Found::changed:
            paths.append(QFile::decodeName(entry.path));
            break;
        case Found::same:
        case Found::absent:
            break;
        }
    }
    paths.removeDuplicates();
    return paths;
}

std::optional<QStringList> changedIn(const QString& folder, const QString& gitFolder,
                                     const CancelToken& token) {
    const GitIndex::Entries entries = GitIndex::submoduleEntries(gitFolder);
    if (entries.kind != GitIndex::Entries::Kind::read || entries.skippedGivenUp)
        return std::nullopt;
    return changed(folder, entries.skipped, token);
}

} // namespace tallix::SkippedFiles
