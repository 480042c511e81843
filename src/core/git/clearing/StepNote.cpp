#include "core/git/clearing/StepNote.h"

#include "core/git/CacheCoding.h"
#include "core/git/reading/CommandRunner.h"

#include <QJsonArray>

#include <ctime>

#include <fcntl.h>
#include <sys/stat.h>

namespace tallix {

namespace {

// How long after its start a step's git may still have made a lock: the time its note took to
// be saved before git started, with room to spare.
constexpr std::chrono::milliseconds noteSlack{60000};

// The time a file made from now on is stamped with at least (the file system's coarse clock, to
// the millisecond below).
QDateTime stampNow() {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME_COARSE, &now);
    return QDateTime::fromMSecsSinceEpoch(qint64(now.tv_sec) * 1000 + now.tv_nsec / 1000000, Qt::UTC);
}

const char* holdsName(StepNote::Lock::Holds holds) {
    switch (holds) {
    case StepNote::Lock::Holds::written:
        return "written";
    case StepNote::Lock::Holds::index:
        return "index";
    case StepNote::Lock::Holds::linesAdded:
        return "linesAdded";
    case StepNote::Lock::Holds::linesRemoved:
        return "linesRemoved";
    case StepNote::Lock::Holds::sectionsRemoved:
        return "sectionsRemoved";
    }
    return "written";
}

// An array of text; absent is empty.
bool readTexts(const QJsonObject& object, const QString& key, QStringList& into) {
    const QJsonValue value = object.value(key);
    if (value.isUndefined())
        return true;
    if (!value.isArray())
        return false;
    for (const QJsonValue& text : value.toArray()) {
        if (!text.isString())
            return false;
        into.append(text.toString());
    }
    return true;
}

} // namespace

StepNote StepNote::begin(QString name, std::chrono::milliseconds timeout, QList<Lock> locks) {
    const QDateTime begun = stampNow();
    return StepNote{std::move(name),
                    begun,
                    begun.addMSecs((timeout + CommandRunner::killGrace + noteSlack).count()),
                    std::move(locks),
                    std::nullopt,
                    std::nullopt};
}

bool StepNote::madeWithin(const struct statx& info) const {
    const statx_timestamp& stamp = (info.stx_mask & STATX_BTIME) ? info.stx_btime : info.stx_ctime;
    const qint64 made = qint64(stamp.tv_sec) * 1000 + stamp.tv_nsec / 1000000;
    return made >= begunAt.toMSecsSinceEpoch() && made <= endsBy.toMSecsSinceEpoch();
}

QStringList StepNote::lockPaths() const {
    QStringList paths;
    for (const Lock& lock : locks)
        paths.append(lock.path);
    return paths;
}

QJsonObject StepNote::toJson() const {
    QJsonArray expected;
    for (const Lock& lock : locks) {
        QJsonObject one{{QStringLiteral("path"), lock.path},
                        {QStringLiteral("holds"), QLatin1String(holdsName(lock.holds))},
                        {QStringLiteral("texts"), QJsonArray::fromStringList(lock.texts)}};
        if (!lock.base.isEmpty())
            one.insert(QStringLiteral("base"), lock.base);
        if (!lock.draft.isEmpty())
            one.insert(QStringLiteral("draft"), lock.draft);
        if (lock.tookOver)
            one.insert(QStringLiteral("tookOver"), true);
        expected.append(one);
    }
    QJsonObject object{
        {QStringLiteral("name"), name},
        {QStringLiteral("begunAt"), CacheCoding::date(begunAt)},
        {QStringLiteral("endsBy"), CacheCoding::date(endsBy)},
        {QStringLiteral("locks"), QJsonArray::fromStringList(lockPaths())},
        {QStringLiteral("expected"), expected},
    };
    if (recordsBefore)
        object.insert(QStringLiteral("recordsBefore"), QJsonArray::fromStringList(*recordsBefore));
    if (made)
        object.insert(QStringLiteral("made"), QJsonObject{{QStringLiteral("record"), made->record},
                                                          {QStringLiteral("inode"), qint64(made->inode)}});
    if (withoutBranch)
        object.insert(QStringLiteral("withoutBranch"), true);
    if (detached)
        object.insert(QStringLiteral("detached"), true);
    return object;
}

std::optional<StepNote> StepNote::fromJson(const QJsonObject& object) {
    const QJsonValue name = object.value(QStringLiteral("name"));
    const std::optional<QDateTime> begun = CacheCoding::date(object.value(QStringLiteral("begunAt")));
    const std::optional<QDateTime> ends = CacheCoding::date(object.value(QStringLiteral("endsBy")));
    QStringList paths;
    if (!name.isString() || !begun || !ends || object.value(QStringLiteral("locks")).isUndefined() ||
        !readTexts(object, QStringLiteral("locks"), paths))
        return std::nullopt;
    const QJsonValue withoutBranch = object.value(QStringLiteral("withoutBranch"));
    const QJsonValue detached = object.value(QStringLiteral("detached"));
    if ((!withoutBranch.isUndefined() && !withoutBranch.isBool()) ||
        (!detached.isUndefined() && !detached.isBool()))
        return std::nullopt;
    StepNote note{
        name.toString(), *begun, *ends, {}, std::nullopt, std::nullopt, withoutBranch.toBool(false)};
    note.detached = detached.toBool(false);
    for (const QString& path : std::as_const(paths))
        note.locks.append(Lock::empty(path));
    const QJsonValue expected = object.value(QStringLiteral("expected"));
    if (!expected.isUndefined()) {
        if (!expected.isArray())
            return std::nullopt;
        for (const QJsonValue& value : expected.toArray()) {
            const QJsonObject one = value.toObject();
            const QJsonValue path = one.value(QStringLiteral("path"));
            const QJsonValue holds = one.value(QStringLiteral("holds"));
            const QJsonValue base = one.value(QStringLiteral("base"));
            const QJsonValue draft = one.value(QStringLiteral("draft"));
            const QJsonValue tookOver = one.value(QStringLiteral("tookOver"));
            Lock lock;
            if (!value.isObject() || !path.isString() || !holds.isString() ||
                !(base.isUndefined() || base.isString()) || !(draft.isUndefined() || draft.isString()) ||
                !(tookOver.isUndefined() || tookOver.isBool()) ||
                !readTexts(one, QStringLiteral("texts"), lock.texts))
                return std::nullopt;
            lock.path = path.toString();
            lock.base = base.toString();
            lock.draft = draft.toString();
            lock.tookOver = tookOver.toBool(false);
            const qsizetype at = paths.indexOf(lock.path);
            if (at < 0)
                return std::nullopt;
            bool known = false;
            for (const Lock::Holds kind : {Lock::Holds::written, Lock::Holds::index, Lock::Holds::linesAdded,
                                           Lock::Holds::linesRemoved, Lock::Holds::sectionsRemoved}) {
                if (holds.toString() == QLatin1String(holdsName(kind))) {
                    lock.holds = kind;
                    known = true;
                }
            }
            if (known)
                note.locks[at] = std::move(lock);
        }
    }
    const QJsonValue before = object.value(QStringLiteral("recordsBefore"));
    if (!before.isUndefined()) {
        note.recordsBefore.emplace();
        if (!readTexts(object, QStringLiteral("recordsBefore"), *note.recordsBefore))
            return std::nullopt;
    }
    const QJsonValue made = object.value(QStringLiteral("made"));
    if (!made.isUndefined()) {
        const QJsonValue record = made.toObject().value(QStringLiteral("record"));
        const std::optional<quint64> inode =
            CacheCoding::unsignedInteger(made.toObject().value(QStringLiteral("inode")));
        if (!made.isObject() || !record.isString() || !inode)
            return std::nullopt;
        note.made = Made{record.toString(), *inode};
    }
    return note;
}

} // namespace tallix
