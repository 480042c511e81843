#include "core/git/clearing/GitStepLocks.h"

#include "core/files/OutsideFile.h"
#include "core/git/clearing/SettingsRemoval.h"

namespace tallix::GitStepLocks {

namespace {

// The most of a config read to find a branch's section in it; past it only an empty lock is
// the deletion's.
constexpr qint64 maximumConfigBytes = 16 * 1024 * 1024;

// The lines of every section of the branch in the config's bytes: its header and all that
// follows up to the next header, which git's removal of the section takes out.
QStringList sectionLines(const QByteArray& config, const QString& branch) {
    const QByteArray header = branchSection(branch).toUtf8();
    QStringList lines;
    bool inSection = false;
    for (const QByteArray& line : config.split('\n')) {
        const QByteArray trimmed = line.trimmed();
        if (trimmed.startsWith('['))
            inSection = trimmed.startsWith(header) || (trimmed.toLower().startsWith("[branch ") &&
                                                       trimmed.mid(8).startsWith(header.mid(8)));
        if (inSection)
            lines.append(QString::fromUtf8(line));
    }
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

} // namespace

QString branchRefLock(const QString& repository, const QString& branch) {
    return repository + QStringLiteral("/refs/heads/") + branch + QStringLiteral(".lock");
}

StepNote::Lock branchRef(const QString& repository, const QString& branch, const QString& value) {
    return StepNote::Lock::ref(branchRefLock(repository, branch), value);
}

QString branchSection(const QString& branch) {
    QString escaped;
    for (const QChar c : branch) {
        if (c == u'"' || c == u'\\')
            escaped += u'\\';
        escaped += c;
    }
    return QStringLiteral("[branch \"%1\"]").arg(escaped);
}

QList<StepNote::Lock> refsDeletion(const QString& repository,
                                   const QList<std::pair<QString, QString>>& branches) {
    const QString packed = repository + QStringLiteral("/packed-refs");
    QList<StepNote::Lock> locks;
    QStringList lines;
    for (const auto& [branch, tip] : branches) {
        // Empty where git deletes it; its tip where it is made again at once (held meanwhile).
        locks.append(StepNote::Lock::ref(branchRefLock(repository, branch), tip));
        lines.append(tip + QStringLiteral(" refs/heads/") + branch);
    }
    locks.append(StepNote::Lock::empty(packed + QStringLiteral(".lock")));
    locks.append(StepNote::Lock::lines(packed + QStringLiteral(".new"), StepNote::Lock::Holds::linesRemoved,
                                       packed, lines));
    return locks;
}

StepNote::Lock settingsRemoval(const QString& repository, const QStringList& branches) {
    const QString config = repository + QStringLiteral("/config");
    const std::optional<QByteArray> bytes = OutsideFile::read(config, maximumConfigBytes);
    if (!bytes)
        return StepNote::Lock::empty(config + QStringLiteral(".lock"));
    QStringList lines;
    for (const QString& branch : branches)
        lines += sectionLines(*bytes, branch);
    return StepNote::Lock::lines(config + QStringLiteral(".lock"), StepNote::Lock::Holds::linesRemoved,
                                 config, lines);
}

QStringList deletionLockPaths(const QString& repository, const QString& branch) {
    return {repository + QStringLiteral("/packed-refs.lock"), repository + QStringLiteral("/packed-refs.new"),
            repository + QStringLiteral("/config.lock"), branchRefLock(repository, branch)};
}

QList<StepNote::Lock> branchDeletion(const QString& repository, const QString& branch, const QString& tip) {
    return refsDeletion(repository, {{branch, tip}}) << SettingsRemoval::plan(repository, {branch}).lock;
}

} // namespace tallix::GitStepLocks
