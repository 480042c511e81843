#include "core/git/FolderSizer.h"

#include "core/async/RunAside.h"
#include "core/git/DecimalInteger.h"
#include "core/git/RepositoryLocator.h"
#include "core/git/reading/CommandRunner.h"
#include "core/git/reading/ParsedAnswer.h"

#include <QFile>
#include <QRegularExpression>

#include <algorithm>

#include <sys/stat.h>

namespace tallix::FolderSizer {

namespace {

constexpr qint64 singleOutputCap = 64 * 1024;

ShellCommand duCommand(const QString& du, QStringList arguments) {
    return {du, std::move(arguments), std::nullopt, std::nullopt, std::nullopt};
}

// "N<tab>path" records, kibibytes in, bytes out; a later record for a path wins.
void readRecords(const QList<QByteArray>& records, QHash<QString, qint64>& into) {
    for (const QByteArray& record : records) {
        const qsizetype tab = record.indexOf('\t');
        if (tab <= 0 || tab == record.size() - 1)
            continue;
        const std::optional<qint64> kibibytes = decimalInteger(QString::fromUtf8(record.left(tab)));
        if (kibibytes)
            into.insert(QString::fromUtf8(record.mid(tab + 1)), *kibibytes * 1024);
    }
}

bool exists(const QString& path) {
    struct stat info{};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0;
}

// Where an ignored entry is, as du names it: without the "/" git ends a folder's name with, which
// would have du follow a link put there since.
QString entryPath(const QString& folder, const QString& entry) {
    QString full = folder + u'/' + entry;
    while (full.endsWith(u'/'))
        full.chop(1);
    return full;
}

// path lies strictly inside folder.
bool strictlyInside(const QString& path, const QString& folder) {
    return path != folder && RepositoryLocator::isAtOrInside(path, folder);
}

// The ignored entries that still exist, each once, then the folder. Entries gone since
// they were listed would only make du complain.
QByteArray duInput(const QString& folder, const QStringList& ignored) {
    QByteArray names;
    QSet<QString> seen;
    for (const QString& entry : ignored) {
        const QString full = entryPath(folder, entry);
        if (!entry.isEmpty() && !seen.contains(full) && exists(full)) {
            seen.insert(full);
            names += QFile::encodeName(full) + '\0';
        }
    }
    names += QFile::encodeName(folder) + '\0';
    return names;
}

// The folder's size from du's records (names: the ignored entries, then the folder); none
// when du gave none for the folder.
std::optional<FolderSize> sizeFrom(const QByteArray& records, const QString& folder,
                                   const QStringList& ignored, const QHash<QString, qint64>& nestedSizes,
                                   const QDateTime& now, bool partial) {
    QHash<QString, qint64> sizes;
    readRecords(records.split('\0'), sizes);
    const auto own = sizes.constFind(folder);
    if (own == sizes.cend())
        return std::nullopt;

    qint64 nestedTotal = 0;
    for (auto it = nestedSizes.cbegin(); it != nestedSizes.cend(); ++it)
        if (strictlyInside(it.key(), folder))
            nestedTotal += it.value();

    FolderSize size;
    size.ignored = ignored;
    size.measuredAt = now;
    size.isPartial = partial;
    qint64 total = own.value();
    for (const QString& entry : std::as_const(ignored)) {
        const QString full = entryPath(folder, entry);
        const auto measured = sizes.constFind(full);
        if (entry.isEmpty() || measured == sizes.cend())
            continue;
        total += measured.value();
        // A nested worktree inside (or being) this entry is counted as a worktree, not here.
        const QString entryFolder = RepositoryLocator::normalized(full);
        qint64 amount = measured.value();
        for (auto it = nestedSizes.cbegin(); it != nestedSizes.cend(); ++it)
            if (strictlyInside(it.key(), folder) && RepositoryLocator::isAtOrInside(it.key(), entryFolder))
                amount -= it.value();
        amount = std::max<qint64>(amount, 0);
        if (const std::optional<QString> name = cacheName(entry)) {
            size.cacheBytes += amount;
            size.cacheBytesByName[*name] += amount;
        } else {
            size.otherIgnoredBytes += amount;
        }
        sizes.remove(full); // an entry listed twice counts once
    }
    size.totalBytes = std::max<qint64>(total - nestedTotal, 0);
    return size;
}

} // namespace

const QString& duExecutable() {
    static const QString path = QStringLiteral("/usr/bin/du");
    return path;
}

const QSet<QString>& cacheNames() {
    static const QSet<QString> names = {
        QStringLiteral("node_modules"),  QStringLiteral(".build"),      QStringLiteral("dist"),
        QStringLiteral("build"),         QStringLiteral(".next"),       QStringLiteral(".nuxt"),
        QStringLiteral("target"),        QStringLiteral("Pods"),        QStringLiteral(".venv"),
        QStringLiteral("venv"),          QStringLiteral("__pycache__"), QStringLiteral("DerivedData"),
        QStringLiteral("coverage"),      QStringLiteral(".turbo"),      QStringLiteral(".cache"),
        QStringLiteral(".pytest_cache"), QStringLiteral(".ruff_cache"), QStringLiteral(".mypy_cache"),
        QStringLiteral("out"),           QStringLiteral(".swiftpm"),    QStringLiteral("playwright-report"),
        QStringLiteral("test-results"),  QStringLiteral(".vite"),       QStringLiteral(".parcel-cache"),
        QStringLiteral(".gradle"),       QStringLiteral(".tox"),        QStringLiteral(".wrangler"),
    };
    return names;
}

std::optional<QString> cacheName(const QString& ignoredPath) {
    if (!ignoredPath.endsWith(u'/'))
        return std::nullopt;
    const QStringView folder = QStringView(ignoredPath).chopped(1);
    const QString name = folder.mid(folder.lastIndexOf(u'/') + 1).toString();
    if (!cacheNames().contains(name))
        return std::nullopt;
    return name;
}

QCoro::Task<std::optional<FolderSize>> measure(QString folder, QStringList ignored,
                                               QHash<QString, qint64> nestedSizes, QDateTime now,
                                               CancelToken token, QString du) {
    // Names travel on standard input, NUL-separated, so no list is too long and no name
    // is taken for an option; -0 ends records with NUL, so no name breaks a record.
    // Checking thousands of entries is file system work, in a folder whose disk may stop
    // answering: aside, and given up at the cancel.
    const std::optional<QByteArray> names =
        co_await runAside(folder, [folder, ignored] { return duInput(folder, ignored); }, token);
    if (!names)
        co_return std::nullopt;
    ShellCommand command =
        duCommand(du, {QStringLiteral("-sk"), QStringLiteral("-0"), QStringLiteral("--files0-from=-")});
    command.standardInput = *names;
    const CommandOutput output = co_await CommandRunner::execute(
        {command}, measureTimeout, CommandRunner::defaultMaximumOutputBytes + 2 * names->size(), token);
    if (output.timedOut || token.isCancelled())
        co_return std::nullopt;

    // du's records, one per ignored entry (thousands), and the entries weighed against the
    // nested worktrees: on the pool.
    co_return co_await parsedAnswer(
        output.standardOutput,
        [folder, ignored = std::move(ignored), nestedSizes = std::move(nestedSizes), now,
         partial = output.status != 0 || output.truncated](const QByteArray& records) {
            return sizeFrom(records, folder, ignored, nestedSizes, now, partial);
        });
}

QCoro::Task<std::optional<qint64>> bytes(QString path, std::chrono::milliseconds timeout, CancelToken token,
                                         QString du) {
    const CommandOutput output =
        co_await CommandRunner::execute({duCommand(du, {QStringLiteral("-sk"), QStringLiteral("--"), path})},
                                        timeout, singleOutputCap, token);
    if (output.timedOut)
        co_return std::nullopt;
    const QStringList pieces =
        output.text().split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
    if (pieces.isEmpty())
        co_return std::nullopt;
    const std::optional<qint64> kibibytes = decimalInteger(pieces.first());
    if (!kibibytes)
        co_return std::nullopt;
    co_return *kibibytes * 1024;
}

QCoro::Task<QHash<QString, qint64>> bytesOfEach(QStringList paths, int batchSize,
                                                std::chrono::milliseconds timeout, CancelToken token,
                                                QString du) {
    QHash<QString, qint64> sizes;
    batchSize = std::max(batchSize, 1);
    for (qsizetype start = 0; start < paths.size(); start += batchSize) {
        if (token.isCancelled())
            break;
        QStringList arguments = {QStringLiteral("-sk"), QStringLiteral("--")};
        arguments += paths.mid(start, batchSize);
        const CommandOutput output = co_await CommandRunner::execute(
            {duCommand(du, arguments)}, timeout, CommandRunner::defaultMaximumOutputBytes, token);
        if (output.timedOut)
            continue;
        readRecords(output.standardOutput.split('\n'), sizes);
    }
    co_return sizes;
}

} // namespace tallix::FolderSizer
