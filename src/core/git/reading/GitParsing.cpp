#include "core/git/reading/GitParsing.h"

#include "core/git/DecimalInteger.h"
#include "core/git/RepositoryLocator.h"

#include <QDateTime>
#include <QHash>
#include <QMap>
#include <QSet>
#include <QStringTokenizer>

#include <algorithm>
#include <array>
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

// Each setting of `git config --show-scope -z` output in order, as visit(scope, key, value),
// value none when set without "=". False when the output does not read whole (a scope without
// its setting): what was visited then stands for nothing. Nothing is copied.
template <class Visit> bool walkScoped(const QByteArray& output, Visit visit) {
    const char* at = output.constData();
    const char* const end = at + output.size();
    // The next field: up to a NUL, or the rest.
    const auto field = [&at, end] {
        const char* nul = static_cast<const char*>(std::memchr(at, '\0', std::size_t(end - at)));
        const QByteArrayView piece(at, (nul ? nul : end) - at);
        at = nul ? nul + 1 : end;
        return piece;
    };
    while (at < end) {
        const QByteArrayView scope = field();
        if (at == end)
            return false;
        const QByteArrayView entry = field();
        const qsizetype newline = entry.indexOf('\n');
        if (newline < 0)
            visit(scope, entry, std::optional<QByteArrayView>());
        else
            visit(scope, entry.first(newline), std::optional<QByteArrayView>(entry.sliced(newline + 1)));
    }
    return true;
}

// Set outside the repository: the user's, the system's, or the command line's.
bool isTrustedScope(QByteArrayView scope) {
    return scope == "system" || scope == "global" || scope == "command";
}

// A name git takes whole from a "-c" pair, and that comes back from text: git reads the part
// after the first "=" as the value, and a name that does not come back would name another.
bool passable(QByteArrayView name) {
    if (name.contains('='))
        return false;
    return QString::fromUtf8(name).toUtf8() == name;
}

constexpr std::array<QByteArrayView, 4> filterVariables = {"clean", "smudge", "process", "required"};

// The driver's name and variable of a filter setting the question asks about.
struct FilterKey {
    QByteArrayView name;
    int variable = 0;
};
std::optional<FilterKey> filterKey(QByteArrayView key) {
    const qsizetype dot = key.lastIndexOf('.');
    if (!key.startsWith("filter.") || dot < 7)
        return std::nullopt;
    const QByteArrayView variable = key.sliced(dot + 1);
    for (int i = 0; i < int(filterVariables.size()); ++i)
        if (variable == filterVariables[i])
            return FilterKey{key.sliced(7, dot - 7), i};
    return std::nullopt;
}

// What a driver costs to keep besides its name and values.
constexpr qint64 driverCost = 64;

// The ignores of submodules, each name once, up to maximum names.
class PinCollector {
  public:
    explicit PinCollector(int maximum) : m_maximum(maximum) {}

    void visit(QByteArrayView key) {
        static constexpr QByteArrayView prefix = "submodule.";
        static constexpr QByteArrayView suffix = ".ignore";
        if (m_stopped || !key.startsWith(prefix) || !key.endsWith(suffix) ||
            key.size() <= prefix.size() + suffix.size())
            return;
        if (!passable(key)) {
            m_stopped = true;
            m_pins = {};
            return;
        }
        const QString text = QString::fromUtf8(key) + QStringLiteral("=none");
        if (m_named.contains(text))
            return;
        if (m_named.size() == m_maximum) {
            m_stopped = true;
            m_pins = {std::nullopt, true};
            return;
        }
        m_named.insert(text);
        *m_pins.pairs << QStringLiteral("-c") << text;
    }

    IgnorePins result(bool whole) const { return whole ? m_pins : IgnorePins{}; }

  private:
    int m_maximum;
    bool m_stopped = false;
    IgnorePins m_pins{QStringList()};
    QSet<QString> m_named;
};

// The drivers the repository's own configs name (first pass), then what trusted configs set for
// them (second pass).
class FilterCollector {
  public:
    void visitOwn(QByteArrayView scope, QByteArrayView key) {
        if (m_drivers.unreadable || m_drivers.tooMany || isTrustedScope(scope))
            return;
        const std::optional<FilterKey> filter = filterKey(key);
        if (!filter)
            return;
        const QByteArray name = filter->name.toByteArray();
        auto found = m_drivers.drivers.find(name);
        if (found == m_drivers.drivers.end()) {
            if (!passable(name)) {
                stop(false);
                return;
            }
            m_drivers.keptBytes += name.size() + driverCost;
            if (m_drivers.drivers.size() == maximumFilterDrivers ||
                m_drivers.keptBytes > maximumFilterBytes) {
                stop(true);
                return;
            }
            found = m_drivers.drivers.insert(name, {});
        }
        found->own |= quint8(1u << filter->variable);
    }

    void visitTrusted(QByteArrayView scope, QByteArrayView key, std::optional<QByteArrayView> value) {
        if (m_drivers.tooMany || !isTrustedScope(scope))
            return;
        const std::optional<FilterKey> filter = filterKey(key);
        if (!filter)
            return;
        const auto found = m_drivers.drivers.find(filter->name.toByteArray());
        if (found == m_drivers.drivers.end())
            return;
        std::optional<QByteArray>& kept = found->values[filter->variable];
        m_drivers.keptBytes += (value ? value->size() : 0) - (kept ? kept->size() : 0);
        if (m_drivers.keptBytes > maximumFilterBytes) {
            stop(true);
            return;
        }
        found->trusted |= quint8(1u << filter->variable);
        kept = value ? std::optional(value->toByteArray()) : std::nullopt;
    }

    bool named() const { return !m_drivers.drivers.isEmpty(); }

    FilterDrivers result(bool whole) {
        if (!whole)
            stop(false);
        return m_drivers;
    }

  private:
    void stop(bool tooMany) {
        m_drivers.drivers.clear();
        m_drivers.keptBytes = 0;
        (tooMany ? m_drivers.tooMany : m_drivers.unreadable) = true;
    }

    FilterDrivers m_drivers;
};

// The core.worktree settings, each once, up to the bound.
class WorktreeCollector {
  public:
    void visit(QByteArrayView key, std::optional<QByteArrayView> value) {
        if (!m_folders || key != "core.worktree" || !value || value->isEmpty())
            return;
        // Longer than a path a folder can have.
        if (value->size() > 4096) {
            m_folders.reset();
            return;
        }
        const QString folder = QString::fromUtf8(*value);
        if (m_folders->contains(folder))
            return;
        if (m_folders->size() == maximumConfiguredWorktrees) {
            m_folders.reset();
            return;
        }
        m_folders->append(folder);
    }

    std::optional<QStringList> result(bool whole) const { return whole ? m_folders : QStringList(); }

  private:
    std::optional<QStringList> m_folders = QStringList();
};

// Whether a setting lets one worktree see settings another does not.
bool differsByWorktree(QByteArrayView scope, QByteArrayView key, std::optional<QByteArrayView> value) {
    if (key == "extensions.worktreeconfig") {
        // Set without "=" is true; a value git refuses is taken as true too.
        return !value || configBoolean(*value) != false;
    }
    return key.startsWith("includeif.") && !isTrustedScope(scope);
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

std::optional<qsizetype> firstNaming(const QList<GitWorktreeRecord>& worktrees, const QString& path) {
    const QString target = RepositoryLocator::normalized(path);
    for (qsizetype i = 0; i < worktrees.size(); ++i)
        if (RepositoryLocator::normalized(worktrees[i].path) == target)
            return i;
    return std::nullopt;
}

QList<GitBranchRecord> branches(const QString& forEachRef) {
    // Rows keep these texts for as long as they are shown: only what a record keeps is copied out
    // of the answer (split copies of every line and field, freed among the kept ones, left most
    // of tens of thousands of lines' pages held), and branches at one commit share its name.
    QList<GitBranchRecord> records;
    QHash<QStringView, QString> tips;
    for (const QStringView line : QStringTokenizer(forEachRef, u'\n', Qt::SkipEmptyParts)) {
        std::array<QStringView, 6> fields;
        qsizetype count = 0;
        for (const QStringView field : QStringTokenizer(line, QChar(0))) {
            if (count == qsizetype(fields.size())) {
                ++count;
                break;
            }
            fields[count++] = field;
        }
        if (count < 5 || fields[0].isEmpty() || fields[1].isEmpty())
            continue;
        GitBranchRecord record;
        record.name = fields[0].toString();
        auto tip = tips.find(fields[1]);
        if (tip == tips.end())
            tip = tips.insert(fields[1], fields[1].toString());
        record.tip = *tip;
        if (!fields[2].isEmpty())
            record.upstream = fields[2].toString();
        record.upstreamIsGone = fields[3] == u"gone";
        if (const auto seconds = decimalInteger(fields[4])) {
            // A forged commit date beyond what a date holds gives no date, not an invalid one.
            if (const QDateTime date = QDateTime::fromSecsSinceEpoch(*seconds, Qt::UTC); date.isValid())
                record.committedAt = date;
        }
        if (count > 5 && !fields[5].isEmpty()) {
            const QStringView branches = u"refs/heads/";
            record.aliasOf =
                (fields[5].startsWith(branches) ? fields[5].mid(branches.size()) : fields[5]).toString();
        }
        records.append(std::move(record));
    }
    return records;
}

QHash<QString, qint64> stashCountsByBranch(const QString& subjects) {
    QHash<QString, qint64> counts;
    for (const QString& line : subjects.split(u'\n', Qt::SkipEmptyParts))
        if (const std::optional<QString> branch = stashBranch(line))
            counts[*branch] += 1;
    return counts;
}

std::optional<QString> stashBranch(QStringView subject) {
    QStringView rest;
    if (subject.startsWith(u"WIP on "))
        rest = subject.mid(7);
    else if (subject.startsWith(u"On "))
        rest = subject.mid(3);
    else
        return std::nullopt;
    const qsizetype colon = rest.indexOf(u':');
    if (colon < 0)
        return std::nullopt;
    return rest.left(colon).toString();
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
    walkStatus(porcelain, [&](const QByteArray& xy, const QString& path) {
        if (xy == "!!") {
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

bool FilterDrivers::add(const FilterDrivers& more) {
    if (unreadable || tooMany)
        return false;
    if (more.unreadable || more.tooMany) {
        *this = FilterDrivers{};
        (more.unreadable ? unreadable : tooMany) = true;
        return false;
    }
    for (auto it = more.drivers.cbegin(); it != more.drivers.cend(); ++it) {
        auto found = drivers.find(it.key());
        if (found == drivers.end()) {
            keptBytes += it.key().size() + driverCost;
            if (drivers.size() == maximumFilterDrivers || keptBytes > maximumFilterBytes) {
                *this = FilterDrivers{};
                tooMany = true;
                return false;
            }
            found = drivers.insert(it.key(), {});
        }
        found->own |= it->own;
        for (int i = 0; i < int(filterVariables.size()); ++i) {
            if (!(it->trusted & (1u << i)))
                continue;
            keptBytes +=
                it->values[i].value_or(QByteArray()).size() - found->values[i].value_or(QByteArray()).size();
            found->trusted |= quint8(1u << i);
            found->values[i] = it->values[i];
        }
        if (keptBytes > maximumFilterBytes) {
            *this = FilterDrivers{};
            tooMany = true;
            return false;
        }
    }
    return true;
}

std::optional<QStringList> FilterDrivers::overrides() const {
    if (unreadable || tooMany)
        return std::nullopt;
    enum : quint8 { clean = 1, smudge = 2, process = 4, required = 8 };
    QStringList pairs;
    for (auto it = drivers.cbegin(); it != drivers.cend(); ++it) {
        const Driver& driver = it.value();
        if (!driver.own)
            continue;
        // An empty process turns the driver's clean and smudge off too; a driver the user
        // requires would then fail every run.
        const bool processOff = (driver.own & process) && !(driver.trusted & process);
        for (int i = 0; i < int(filterVariables.size()); ++i) {
            const quint8 bit = quint8(1u << i);
            std::optional<QByteArray> value;
            if (bit == required) {
                if (!processOff && !(driver.own & bit))
                    continue;
                value = processOff || !(driver.trusted & bit) ? QByteArray("false") : driver.values[i];
            } else {
                if (!(driver.own & bit))
                    continue;
                value = driver.trusted & bit ? driver.values[i] : QByteArray("");
            }
            QByteArray pair = "filter." + it.key() + '.' + filterVariables[i].toByteArray();
            if (value)
                pair += '=' + *value;
            const QString text = QString::fromUtf8(pair);
            if (text.toUtf8() != pair)
                return std::nullopt;
            pairs << QStringLiteral("-c") << text;
        }
    }
    return pairs;
}

std::optional<QStringList> ownFilterOverrides(const QByteArray& scopedConfig) {
    return configAnswer(scopedConfig).filters.overrides();
}

std::optional<bool> configBoolean(QByteArrayView value) {
    const QByteArray word = value.toByteArray().toLower();
    if (word == "true" || word == "yes" || word == "on")
        return true;
    if (word.isEmpty() || word == "false" || word == "no" || word == "off")
        return false;
    bool number = false;
    const qlonglong n = word.toLongLong(&number);
    if (number)
        return n != 0;
    return std::nullopt;
}

bool configDiffersByWorktree(const QByteArray& scopedConfig) {
    bool differs = false;
    const bool whole = walkScoped(
        scopedConfig, [&](QByteArrayView scope, QByteArrayView key, std::optional<QByteArrayView> value) {
            differs = differs || differsByWorktree(scope, key, value);
        });
    return differs || !whole;
}

std::optional<QStringList> configuredWorktrees(const QByteArray& scopedConfig) {
    WorktreeCollector worktrees;
    const bool whole =
        walkScoped(scopedConfig, [&](QByteArrayView, QByteArrayView key,
                                     std::optional<QByteArrayView> value) { worktrees.visit(key, value); });
    return worktrees.result(whole);
}

IgnorePins submoduleIgnorePins(const QByteArray& scopedConfig, int maximumNames) {
    PinCollector pins(maximumNames);
    const bool whole = walkScoped(scopedConfig, [&](QByteArrayView, QByteArrayView key,
                                                    std::optional<QByteArrayView>) { pins.visit(key); });
    return pins.result(whole);
}

ConfigAnswer configAnswer(const QByteArray& scopedConfig) {
    ConfigAnswer answer;
    PinCollector pins(maximumIgnorePins);
    FilterCollector filters;
    WorktreeCollector worktrees;
    const bool whole = walkScoped(
        scopedConfig, [&](QByteArrayView scope, QByteArrayView key, std::optional<QByteArrayView> value) {
            answer.differsByWorktree = answer.differsByWorktree || differsByWorktree(scope, key, value);
            pins.visit(key);
            filters.visitOwn(scope, key);
            worktrees.visit(key, value);
        });
    // The trusted configs come before the repository's own, whose drivers only were known last.
    if (whole && filters.named())
        walkScoped(scopedConfig,
                   [&](QByteArrayView scope, QByteArrayView key, std::optional<QByteArrayView> value) {
                       filters.visitTrusted(scope, key, value);
                   });
    answer.differsByWorktree = answer.differsByWorktree || !whole;
    answer.pins = pins.result(whole);
    answer.filters = filters.result(whole);
    answer.worktrees = worktrees.result(whole);
    return answer;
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
