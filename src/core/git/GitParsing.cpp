#include "core/git/GitParsing.h"

#include "core/git/DecimalInteger.h"
#include "core/git/RepositoryLocator.h"

#include <QDateTime>
#include <QMap>
#include <QSet>

#include <algorithm>
#include <cstring>

namespace tallix::GitParsing {

namespace {

// Porcelain -z status entries ("XY path"), rename and copy sources skipped.
template <class Visit> void walkStatus(const QByteArray& porcelain, Visit visit) {
    bool skipNext = false;
    for (const QByteArray& piece : porcelain.split('\0')) {
        if (piece.isEmpty())
            continue;
        if (skipNext) {
            skipNext = false;
            continue;
        }
        if (piece.size() <= 3)
            continue;
        const QByteArray xy = piece.left(2);
        const QString path = QString::fromUtf8(piece.mid(3));
        if (xy.contains('R') || xy.contains('C'))
            skipNext = true;
        visit(xy, path);
    }
}

// One setting of `git config --show-scope -z` output; value none when set without "=".
struct ScopedSetting {
    QByteArray scope;
    QByteArray key;
    std::optional<QByteArray> value;
};

// Nothing when the output does not read whole.
std::optional<QList<ScopedSetting>> scopedSettings(const QByteArray& scopedConfig) {
    QList<QByteArray> fields = scopedConfig.split('\0');
    if (!fields.isEmpty() && fields.last().isEmpty())
        fields.removeLast();
    if (fields.size() % 2 != 0)
        return std::nullopt;
    QList<ScopedSetting> settings;
    for (qsizetype i = 0; i < fields.size(); i += 2) {
        const QByteArray& entry = fields[i + 1];
        const qsizetype newline = entry.indexOf('\n');
        settings.append({fields[i], newline < 0 ? entry : entry.left(newline),
                         newline < 0 ? std::nullopt : std::optional(entry.mid(newline + 1))});
    }
    return settings;
}

// Set outside the repository: the user's, the system's, or the command line's.
bool isTrustedScope(const QByteArray& scope) {
    return scope == "system" || scope == "global" || scope == "command";
}

} // namespace

QList<GitWorktreeRecord> worktrees(const QByteArray& porcelain) {
    QList<GitWorktreeRecord> records;
    std::optional<GitWorktreeRecord> current;
    const auto flush = [&] {
        if (current)
            records.append(std::move(*current));
        current.reset();
    };
    for (const QByteArray& piece : porcelain.split('\0')) {
        if (piece.isEmpty()) {
            flush();
            continue;
        }
        const QString line = QString::fromUtf8(piece);
        const qsizetype space = line.indexOf(u' ');
        const QString key = space < 0 ? line : line.left(space);
        const std::optional<QString> value =
            space < 0 ? std::nullopt : std::optional<QString>(line.mid(space + 1));
        if (key == u"worktree") {
            flush();
            current = GitWorktreeRecord{};
            current->path = value.value_or(QString());
            continue;
        }
        if (!current)
            continue;
        if (key == u"HEAD") {
            current->head = value;
        } else if (key == u"branch") {
            QString branch = value.value_or(QString());
            if (branch.startsWith(u"refs/heads/"))
                branch.remove(0, 11);
            current->branch = branch;
        } else if (key == u"bare") {
            current->isBare = true;
        } else if (key == u"detached") {
            current->isDetached = true;
        } else if (key == u"prunable") {
            current->isPrunable = true;
        } else if (key == u"locked") {
            current->isLocked = true;
            current->lockReason = value;
        }
    }
    flush();
    return records;
}

bool listsWorktree(const QByteArray& porcelain, const QString& path) {
    const QString target = RepositoryLocator::normalized(path);
    const QList<GitWorktreeRecord> listed = worktrees(porcelain);
    return std::any_of(listed.cbegin(), listed.cend(), [&](const GitWorktreeRecord& record) {
        return RepositoryLocator::normalized(record.path) == target;
    });
}

QList<GitBranchRecord> branches(const QString& forEachRef) {
    QList<GitBranchRecord> records;
    for (const QString& line : forEachRef.split(u'\n', Qt::SkipEmptyParts)) {
        const QStringList fields = line.split(QChar(0));
        if (fields.size() < 5 || fields[0].isEmpty() || fields[1].isEmpty())
            continue;
        GitBranchRecord record;
        record.name = fields[0];
        record.tip = fields[1];
        if (!fields[2].isEmpty())
            record.upstream = fields[2];
        record.upstreamIsGone = fields[3] == u"gone";
        if (const auto seconds = decimalInteger(fields[4])) {
            // A forged commit date beyond what a date holds gives no date, not an invalid one.
            if (const QDateTime date = QDateTime::fromSecsSinceEpoch(*seconds, Qt::UTC); date.isValid())
                record.committedAt = date;
        }
        records.append(std::move(record));
    }
    return records;
}

QHash<QString, qint64> stashCountsByBranch(const QString& subjects) {
    QHash<QString, qint64> counts;
    for (const QString& line : subjects.split(u'\n', Qt::SkipEmptyParts)) {
        QStringView rest;
        if (line.startsWith(u"WIP on "))
            rest = QStringView(line).mid(7);
        else if (line.startsWith(u"On "))
            rest = QStringView(line).mid(3);
        else
            continue;
        const qsizetype colon = rest.indexOf(u':');
        if (colon < 0)
            continue;
        counts[rest.left(colon).toString()] += 1;
    }
    return counts;
}

QList<GitPatchID> patchIDs(const QString& text) {
    QList<GitPatchID> pairs;
    for (const QString& line : text.split(u'\n', Qt::SkipEmptyParts)) {
        const QStringList words = line.split(u' ', Qt::SkipEmptyParts);
        if (words.size() == 2)
            pairs.append({words[0], words[1]});
    }
    return pairs;
}

GitStatusCounts statusCounts(const QByteArray& porcelain) {
    GitStatusCounts counts;
    walkStatus(porcelain, [&](const QByteArray& xy, QString path) {
        if (xy == "!!") {
            if (path.endsWith(u'/'))
                path.chop(1);
            counts.ignored.append(path);
        } else if (xy == "??") {
            ++counts.untracked;
        } else {
            ++counts.changed;
        }
    });
    return counts;
}

QStringList changedPaths(const QByteArray& porcelain) {
    QStringList paths;
    walkStatus(porcelain, [&](const QByteArray& xy, const QString& path) {
        if (xy != "!!")
            paths.append(path);
    });
    return paths;
}

std::optional<qint64> pullRequestNumber(const QString& subject) {
    const QString trimmed = subject.trimmed();
    if (!trimmed.endsWith(u')'))
        return std::nullopt;
    const qsizetype open = trimmed.lastIndexOf(u"(#");
    if (open < 0)
        return std::nullopt;
    const QStringView number = QStringView(trimmed).mid(open + 2, trimmed.size() - 1 - (open + 2));
    if (number.isEmpty())
        return std::nullopt;
    return decimalInteger(number);
}

std::optional<QStringList> ownFilterOverrides(const QByteArray& scopedConfig) {
    static const QByteArrayList variables = {"clean", "smudge", "process", "required"};
    struct Driver {
        QHash<QByteArray, std::optional<QByteArray>> trusted; // none: set without "="
        QSet<QByteArray> own;                                 // set by the repository's own config
    };
    const std::optional<QList<ScopedSetting>> settings = scopedSettings(scopedConfig);
    if (!settings)
        return std::nullopt;
    QMap<QByteArray, Driver> drivers;
    for (const ScopedSetting& setting : *settings) {
        const QByteArray& key = setting.key;
        const qsizetype dot = key.lastIndexOf('.');
        if (!key.startsWith("filter.") || dot < 7)
            continue;
        const QByteArray variable = key.mid(dot + 1);
        if (!variables.contains(variable))
            continue;
        Driver& driver = drivers[key.mid(7, dot - 7)];
        if (isTrustedScope(setting.scope))
            driver.trusted.insert(variable, setting.value);
        else
            driver.own.insert(variable);
    }

    QStringList pairs;
    for (auto it = drivers.cbegin(); it != drivers.cend(); ++it) {
        const Driver& driver = it.value();
        if (driver.own.isEmpty())
            continue;
        // Git reads the part after the first "=" as the value.
        if (it.key().contains('='))
            return std::nullopt;
        // An empty process turns the driver's clean and smudge off too; a driver the user
        // requires would then fail every run.
        const bool processOff = driver.own.contains("process") && !driver.trusted.contains("process");
        for (const QByteArray& variable : variables) {
            std::optional<QByteArray> value;
            if (variable == "required") {
                if (!processOff && !driver.own.contains(variable))
                    continue;
                value = processOff || !driver.trusted.contains(variable) ? QByteArray("false")
                                                                         : driver.trusted.value(variable);
            } else {
                if (!driver.own.contains(variable))
                    continue;
                value = driver.trusted.contains(variable) ? driver.trusted.value(variable) : QByteArray("");
            }
            QByteArray pair = "filter." + it.key() + '.' + variable;
            if (value)
                pair += '=' + *value;
            // A name or value that does not come back from text would name another driver.
            const QString text = QString::fromUtf8(pair);
            if (text.toUtf8() != pair)
                return std::nullopt;
            pairs << QStringLiteral("-c") << text;
        }
    }
    return pairs;
}

bool configDiffersByWorktree(const QByteArray& scopedConfig) {
    const std::optional<QList<ScopedSetting>> settings = scopedSettings(scopedConfig);
    if (!settings)
        return true;
    for (const ScopedSetting& setting : *settings) {
        if (setting.key == "extensions.worktreeconfig") {
            // Git's false; set without "=" is true.
            static const QByteArrayList off = {"", "false", "no", "off", "0"};
            if (!setting.value || !off.contains(setting.value->trimmed().toLower()))
                return true;
        } else if (setting.key.startsWith("includeif.") && !isTrustedScope(setting.scope)) {
            return true;
        }
    }
    return false;
}

QStringList configuredWorktrees(const QByteArray& scopedConfig) {
    QStringList folders;
    for (const ScopedSetting& setting : scopedSettings(scopedConfig).value_or(QList<ScopedSetting>()))
        if (setting.key == "core.worktree" && setting.value && !setting.value->isEmpty())
            folders.append(QString::fromUtf8(*setting.value));
    return folders;
}

IgnorePins submoduleIgnorePins(const QByteArray& scopedConfig, int maximumNames) {
    const std::optional<QList<ScopedSetting>> settings = scopedSettings(scopedConfig);
    if (!settings)
        return {};
    static const QByteArray prefix = "submodule.";
    static const QByteArray suffix = ".ignore";
    QStringList pairs;
    QSet<QString> named;
    for (const ScopedSetting& setting : *settings) {
        const QByteArray& key = setting.key;
        if (!key.startsWith(prefix) || !key.endsWith(suffix) || key.size() <= prefix.size() + suffix.size())
            continue;
        // Git reads the part after the first "=" as the value.
        if (key.contains('='))
            return {};
        const QByteArray pair = key + "=none";
        const QString text = QString::fromUtf8(pair);
        if (text.toUtf8() != pair)
            return {};
        if (named.contains(text))
            continue;
        if (named.size() == maximumNames)
            return {std::nullopt, true};
        named.insert(text);
        pairs << QStringLiteral("-c") << text;
    }
    return {pairs};
}

namespace {

// An index file read front to back, a window at a time.
class IndexWindow {
  public:
    IndexWindow(qint64 size, const IndexBytes& read) : m_size(size), m_read(read) {}

    // Whether bytes [at, at + count) are in the window, read now where they are not; a
    // window read anew starts at `at`.
    bool holds(qint64 at, qint64 count) {
        if (at >= m_start && at + count <= m_start + m_bytes.size())
            return true;
        if (at < 0 || count < 0 || count > m_size - at)
            return false;
        std::optional<QByteArray> bytes = m_read(at, std::min(std::max(count, chunk), m_size - at));
        if (!bytes || bytes->size() < count) {
            m_broken = true;
            m_bytes.clear();
            return false;
        }
        m_bytes = std::move(*bytes);
        m_start = at;
        return true;
    }
    // Valid until the window moves.
    const char* data(qint64 at) const { return m_bytes.constData() + (at - m_start); }
    quint32 number(qint64 at, int bytes) const {
        quint32 value = 0;
        for (int i = 0; i < bytes; ++i)
            value = (value << 8) | quint8(data(at)[i]);
        return value;
    }
    // The first NUL of the count bytes from `at`.
    std::optional<qint64> nul(qint64 at, qint64 count) {
        if (count <= 0 || !holds(at, count))
            return std::nullopt;
        const void* found = std::memchr(data(at), '\0', std::size_t(count));
        if (!found)
            return std::nullopt;
        return at + (static_cast<const char*>(found) - data(at));
    }
    // A read of the file failed, or found it shorter than it was.
    bool broken() const { return m_broken; }

  private:
    static constexpr qint64 chunk = 64 * 1024;
    qint64 m_size;
    const IndexBytes& m_read;
    QByteArray m_bytes;
    qint64 m_start = 0;
    bool m_broken = false;
};

} // namespace

std::optional<IndexLinks> indexLinks(qint64 fileSize, const IndexBytes& read, int nameSize,
                                     const IndexLimits& limits) {
    IndexWindow index(fileSize, read);
    IndexLinks links;
    // Only where the file did read: a read that failed says nothing of what it holds.
    const auto givenUp = [&index, &links](IndexLinks::Limit limit) -> std::optional<IndexLinks> {
        if (index.broken())
            return std::nullopt;
        links.paths.clear();
        links.skipped.clear();
        links.givenUp = limit;
        return links;
    };
    if (fileSize > limits.largestFile)
        return givenUp(IndexLinks::Limit::largeFile);
    // Entries and extensions end where the file's checksum begins.
    const qint64 end = fileSize - nameSize;
    if (end < 12 || !index.holds(0, 12) || std::memcmp(index.data(0), "DIRC", 4) != 0)
        return std::nullopt;
    const quint32 version = index.number(4, 4);
    if (version < 2 || version > 4)
        return std::nullopt;
    const quint32 count = index.number(8, 4);
    // Times, device, inode, mode, owner, group and size; the object name; the flags.
    const qint64 fixed = 40 + nameSize + 2;
    QByteArray path; // version 4 writes each path as a change of the one before
    qint64 at = 12;
    for (quint32 entry = 0; entry < count; ++entry) {
        if (end - at < fixed || !index.holds(at, fixed))
            return std::nullopt;
        const quint32 mode = index.number(at + 24, 4);
        const quint32 flags = index.number(at + 40 + nameSize, 2);
        qint64 name = at + fixed;
        bool skipWorktree = false;
        if (flags & 0x4000) {
            if (version < 3 || end - name < 2 || !index.holds(at, fixed + 2))
                return std::nullopt;
            skipWorktree = index.number(name, 2) & 0x4000;
            name += 2;
        }
        // Taken while the window holds the entry's start.
        const bool skipped = ((flags & 0x8000) || skipWorktree) && (mode & 0170000) != 0160000;
        const QByteArray objectName = skipped ? QByteArray(index.data(at + 40), nameSize) : QByteArray();
        qint64 nul = 0;
        if (version == 4) {
            // Bytes of the previous path to drop, in git's offset encoding.
            quint64 drop = 0;
            for (int digits = 0;; ++digits) {
                if (name >= end || digits > 8 || !index.holds(name, 1))
                    return std::nullopt;
                const quint8 byte = quint8(*index.data(name++));
                drop = (drop << 7) | (byte & 0x7f);
                if (!(byte & 0x80))
                    break;
                ++drop;
            }
            if (drop > quint64(path.size()))
                return std::nullopt;
            path.chop(qsizetype(drop));
            // A path longer than the limit is given up on before it is held.
            const qint64 room = limits.longestPath - path.size() + 1;
            const std::optional<qint64> found = index.nul(name, std::min(room, end - name));
            if (!found)
                return room <= end - name ? givenUp(IndexLinks::Limit::longPath) : std::nullopt;
            nul = *found;
            path.append(index.data(name), qsizetype(nul - name));
            at = nul + 1;
        } else {
            const qint64 length = flags & 0xfff;
            if (length < 0xfff) {
                nul = name + length;
                if (nul >= end || !index.holds(name, length + 1) || *index.data(nul) != '\0')
                    return std::nullopt;
                if (length > limits.longestPath)
                    return givenUp(IndexLinks::Limit::longPath);
            } else {
                const qint64 room = limits.longestPath + 1;
                const std::optional<qint64> found = index.nul(name, std::min(room, end - name));
                if (!found)
                    return room <= end - name ? givenUp(IndexLinks::Limit::longPath) : std::nullopt;
                nul = *found;
            }
            // Padded with one to eight NULs to a multiple of eight bytes.
            at += (nul - at + 8) & ~qint64(7);
            if (at > end)
                return std::nullopt;
        }
        // Git may keep a folder out of the checkout as one entry; what it holds, submodules
        // included, is only in its tree.
        if ((mode & 0170000) == 0040000)
            return givenUp(IndexLinks::Limit::sparseDirectory);
        if (skipped && !links.skippedGivenUp) {
            const qint64 size = version == 4 ? path.size() : nul - name;
            links.skippedBytes += size + nameSize + IndexLimits::pathCost;
            if (size == 0 || links.skippedBytes > limits.skippedBytes) {
                links.skippedGivenUp = true;
                links.skipped.clear();
            } else {
                links.skipped.append({version == 4 ? path : QByteArray(index.data(name), qsizetype(size)),
                                      mode, objectName, skipWorktree});
            }
        }
        if ((mode & 0170000) == 0160000) {
            const qint64 size = version == 4 ? path.size() : nul - name;
            if (size == 0) {
                links.pathless = true;
            } else {
                links.keptBytes += size + IndexLimits::pathCost;
                if (links.keptBytes > limits.keptBytes)
                    return givenUp(IndexLinks::Limit::manyLinks);
                links.paths.append(version == 4 ? path : QByteArray(index.data(name), qsizetype(size)));
            }
        }
    }
    while (at < end) {
        if (end - at < 8 || !index.holds(at, 8))
            return std::nullopt;
        const qint64 size = index.number(at + 4, 4);
        if (size > end - at - 8)
            return std::nullopt;
        if (std::memcmp(index.data(at), "link", 4) == 0) {
            if (size < nameSize || !index.holds(at + 8, nameSize))
                return std::nullopt;
            // A null name: the index holds every entry itself.
            const QByteArray name(index.data(at + 8), nameSize);
            if (name.count('\0') != name.size())
                links.sharedIndex = name.toHex();
        }
        at += 8 + size;
    }
    if (index.broken())
        return std::nullopt;
    return links;
}

QByteArrayList stagedLinks(const QByteArray& listing) {
    QByteArrayList paths;
    for (const QByteArray& entry : listing.split('\0')) {
        const qsizetype tab = entry.indexOf('\t');
        if (entry.startsWith("160000 ") && tab > 0 && tab + 1 < entry.size())
            paths.append(entry.mid(tab + 1));
    }
    return paths;
}

} // namespace tallix::GitParsing
