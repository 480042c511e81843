#include "core/git/GitParsing.h"

#include "core/git/DecimalInteger.h"
#include "core/git/RepositoryLocator.h"

#include <QDateTime>

#include <algorithm>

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

} // namespace tallix::GitParsing
