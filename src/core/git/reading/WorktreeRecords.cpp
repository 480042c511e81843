#include "core/git/reading/WorktreeRecords.h"

#include "core/async/RunOnPool.h"

#include <QFile>

#include <array>
#include <cerrno>
#include <dirent.h>
#include <sys/stat.h>

namespace tallix::WorktreeRecords {

namespace {

const QString tooLarge = QStringLiteral(
    "Tallix can't tell this repository's worktrees: git keeps a record of one larger than Tallix reads.");
const QString notAFile = QStringLiteral(
    "Tallix can't tell this repository's worktrees: git's record of one holds something other than a file.");
const QString tooMany = QStringLiteral(
    "Tallix can't tell this repository's worktrees: git keeps more records of them than Tallix reads.");

// Why git may not read the file at path, if it may not.
std::optional<QString> sized(const QByteArray& path) {
    struct stat info{};
    if (::stat(path.constData(), &info) != 0)
        return std::nullopt;
    // Git reads a folder at the name as nothing; a FIFO or a device it would read without end.
    if (S_ISDIR(info.st_mode))
        return std::nullopt;
    if (!S_ISREG(info.st_mode))
        return notAFile;
    if (info.st_size > maximumFileBytes)
        return tooLarge;
    return std::nullopt;
}

} // namespace

std::optional<QString> refusal(const QString& repository) {
    const QByteArray common = QFile::encodeName(repository);
    if (std::optional<QString> head = sized(common + "/HEAD"))
        return head;
    const QByteArray folder = common + "/worktrees";
    DIR* records = ::opendir(folder.constData());
    // No records: git reads none either.
    if (!records)
        return std::nullopt;
    std::optional<QString> found;
    int count = 0;
    static constexpr std::array names = {"/gitdir", "/commondir", "/HEAD", "/locked"};
    while (!found) {
        errno = 0;
        const dirent* entry = ::readdir(records);
        if (!entry)
            break;
        const QByteArray name(entry->d_name);
        if (name == "." || name == "..")
            continue;
        if (++count > maximumRecords) {
            found = tooMany;
            break;
        }
        const QByteArray record = folder + '/' + name;
        for (const char* file : names)
            if ((found = sized(record + file)))
                break;
    }
    ::closedir(records);
    return found;
}

std::optional<QStringList> names(const QString& repository) {
    DIR* records = ::opendir(QFile::encodeName(repository + QStringLiteral("/worktrees")).constData());
    if (!records)
        return errno == ENOENT ? std::optional(QStringList()) : std::nullopt;
    QStringList found;
    std::optional<QStringList> result;
    for (;;) {
        errno = 0;
        const dirent* entry = ::readdir(records);
        if (!entry) {
            if (errno == 0)
                result = std::move(found);
            break;
        }
        const QByteArray name(entry->d_name);
        if (name == "." || name == "..")
            continue;
        if (found.size() == maximumRecords)
            break;
        found.append(QFile::decodeName(name));
    }
    ::closedir(records);
    return result;
}

QCoro::Task<std::optional<QString>> check(QString repository) {
    co_return co_await runOnPool([repository] { return refusal(repository); });
}

} // namespace tallix::WorktreeRecords
