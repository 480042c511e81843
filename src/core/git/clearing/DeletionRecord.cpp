#include "core/git/clearing/DeletionRecord.h"

#include "core/git/CacheCoding.h"

#include <QJsonArray>
#include <QRegularExpression>

namespace tallix {

namespace {

// 8-4-4-4-12 hexadecimal digits and nothing else (QUuid also takes braces and other forms).
std::optional<QUuid> strictUuid(const QJsonValue& value) {
    static const QRegularExpression form(
        QStringLiteral("\\A[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}\\z"));
    if (!value.isString() || !form.match(value.toString()).hasMatch())
        return std::nullopt;
    return QUuid::fromString(value.toString());
}

void insertOptional(QJsonObject& object, const QString& key, const std::optional<QString>& value) {
    if (value)
        object.insert(key, *value);
}

// Absent stays absent; a present key must hold text.
bool readOptional(const QJsonObject& object, const QString& key, std::optional<QString>& into) {
    const QJsonValue value = object.value(key);
    if (value.isUndefined() || value.isNull())
        return true;
    if (!value.isString())
        return false;
    into = value.toString();
    return true;
}

// An object of names to base64 bytes.
bool readFiles(const QJsonObject& object, const QString& key,
               std::optional<QMap<QString, QByteArray>>& into) {
    const QJsonValue value = object.value(key);
    if (value.isUndefined())
        return true;
    if (!value.isObject())
        return false;
    into.emplace();
    const QJsonObject files = value.toObject();
    for (auto it = files.constBegin(); it != files.constEnd(); ++it) {
        if (!it.value().isString())
            return false;
        QByteArray::FromBase64Result bytes = QByteArray::fromBase64Encoding(
            it.value().toString().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        if (!bytes)
            return false;
        into->insert(it.key(), std::move(*bytes));
    }
    return true;
}

// An array of text; absent is empty.
bool readNames(const QJsonObject& object, const QString& key, QStringList& into) {
    const QJsonValue value = object.value(key);
    if (value.isUndefined())
        return true;
    if (!value.isArray())
        return false;
    for (const QJsonValue& name : value.toArray()) {
        if (!name.isString())
            return false;
        into.append(name.toString());
    }
    return true;
}

// Absent stays absent; a present key must hold an array of [key] or [key, value] texts.
bool readSettings(const QJsonObject& object, const QString& key, std::optional<QList<BranchSetting>>& into) {
    const QJsonValue value = object.value(key);
    if (value.isUndefined())
        return true;
    if (!value.isArray())
        return false;
    into.emplace();
    for (const QJsonValue& entry : value.toArray()) {
        const QJsonArray pair = entry.toArray();
        if (!entry.isArray() || pair.isEmpty() || pair.size() > 2 || !pair[0].isString() ||
            pair[0].toString().isEmpty() || (pair.size() == 2 && !pair[1].isString()))
            return false;
        into->append(
            {pair[0].toString(), pair.size() == 2 ? std::optional(pair[1].toString()) : std::nullopt});
    }
    return true;
}

// Absent stays absent; a present key must hold a whole step.
bool readStep(const QJsonObject& object, const QString& key, std::optional<StepNote>& into) {
    const QJsonValue value = object.value(key);
    if (value.isUndefined())
        return true;
    if (!value.isObject())
        return false;
    into = StepNote::fromJson(value.toObject());
    return into.has_value();
}

// Absent stays absent; a present key must hold a record's name and its folder's inode.
bool readRecord(const QJsonObject& object, const QString& key, std::optional<StepNote::Made>& into) {
    const QJsonValue value = object.value(key);
    if (value.isUndefined())
        return true;
    const QJsonValue name = value.toObject().value(QStringLiteral("record"));
    const std::optional<quint64> inode =
        CacheCoding::unsignedInteger(value.toObject().value(QStringLiteral("inode")));
    if (!value.isObject() || !name.isString() || !inode)
        return false;
    into = StepNote::Made{name.toString(), *inode};
    return true;
}

} // namespace

QJsonObject DeletionRecord::toJson() const {
    QJsonObject object{
        {QStringLiteral("id"), id.toString(QUuid::WithoutBraces).toUpper()},
        {QStringLiteral("repositoryDirectory"), repositoryDirectory},
        {QStringLiteral("repositoryName"), repositoryName},
        {QStringLiteral("displayName"), displayName},
        {QStringLiteral("branchWasDeleted"), branchWasDeleted},
        {QStringLiteral("deletedAt"), CacheCoding::date(deletedAt)},
    };
    insertOptional(object, QStringLiteral("worktreePath"), worktreePath);
    insertOptional(object, QStringLiteral("branch"), branch);
    insertOptional(object, QStringLiteral("tip"), tip);
    insertOptional(object, QStringLiteral("upstream"), upstream);
    insertOptional(object, QStringLiteral("unfinishedBecause"), unfinishedBecause);
    if (settings) {
        QJsonArray entries;
        for (const BranchSetting& setting : *settings)
            entries.append(setting.value ? QJsonArray{setting.key, *setting.value} : QJsonArray{setting.key});
        object.insert(QStringLiteral("settings"), entries);
    }
    if (settingsLeft)
        object.insert(QStringLiteral("settingsLeft"), true);
    if (underWay)
        object.insert(QStringLiteral("underWay"), true);
    if (branchGone)
        object.insert(QStringLiteral("branchGone"), true);
    if (restoring)
        object.insert(QStringLiteral("restoring"), true);
    if (heldBy)
        object.insert(QStringLiteral("heldBy"), heldBy->toString(QUuid::WithoutBraces).toUpper());
    if (worktreeFiles) {
        QJsonObject files;
        for (auto it = worktreeFiles->constBegin(); it != worktreeFiles->constEnd(); ++it)
            files.insert(it.key(), QString::fromLatin1(it.value().toBase64()));
        object.insert(QStringLiteral("worktreeFiles"), files);
    }
    if (!worktreeFilesNotKept.isEmpty())
        object.insert(QStringLiteral("worktreeFilesNotKept"),
                      QJsonArray::fromStringList(worktreeFilesNotKept));
    if (worktreeRecord)
        object.insert(QStringLiteral("worktreeRecord"),
                      QJsonObject{{QStringLiteral("record"), worktreeRecord->record},
                                  {QStringLiteral("inode"), qint64(worktreeRecord->inode)}});
    if (step)
        object.insert(QStringLiteral("restoreStep"), step->toJson());
    if (clearing)
        object.insert(QStringLiteral("clearing"), clearing->toString(QUuid::WithoutBraces).toUpper());
    return object;
}

std::optional<DeletionRecord> DeletionRecord::fromJson(const QJsonObject& object) {
    const std::optional<QUuid> id = strictUuid(object.value(QStringLiteral("id")));
    const QJsonValue directory = object.value(QStringLiteral("repositoryDirectory"));
    const QJsonValue name = object.value(QStringLiteral("repositoryName"));
    const QJsonValue display = object.value(QStringLiteral("displayName"));
    const QJsonValue deleted = object.value(QStringLiteral("branchWasDeleted"));
    const std::optional<QDateTime> at = CacheCoding::date(object.value(QStringLiteral("deletedAt")));
    if (!id || !directory.isString() || !name.isString() || !display.isString() || !deleted.isBool() || !at)
        return std::nullopt;
    DeletionRecord record;
    record.id = *id;
    record.repositoryDirectory = directory.toString();
    record.repositoryName = name.toString();
    record.displayName = display.toString();
    record.branchWasDeleted = deleted.toBool();
    record.deletedAt = *at;
    if (!readOptional(object, QStringLiteral("worktreePath"), record.worktreePath) ||
        !readOptional(object, QStringLiteral("branch"), record.branch) ||
        !readOptional(object, QStringLiteral("tip"), record.tip) ||
        !readOptional(object, QStringLiteral("upstream"), record.upstream) ||
        !readOptional(object, QStringLiteral("unfinishedBecause"), record.unfinishedBecause))
        return std::nullopt;
    const QJsonValue underWay = object.value(QStringLiteral("underWay"));
    const QJsonValue restoring = object.value(QStringLiteral("restoring"));
    const QJsonValue settingsLeft = object.value(QStringLiteral("settingsLeft"));
    const QJsonValue branchGone = object.value(QStringLiteral("branchGone"));
    if ((!underWay.isUndefined() && !underWay.isBool()) ||
        (!restoring.isUndefined() && !restoring.isBool()) ||
        (!settingsLeft.isUndefined() && !settingsLeft.isBool()) ||
        (!branchGone.isUndefined() && !branchGone.isBool()))
        return std::nullopt;
    record.underWay = underWay.toBool(false);
    record.restoring = restoring.toBool(false);
    record.settingsLeft = settingsLeft.toBool(false);
    record.branchGone = branchGone.toBool(false);
    const QJsonValue heldBy = object.value(QStringLiteral("heldBy"));
    if (!heldBy.isUndefined()) {
        record.heldBy = strictUuid(heldBy);
        if (!record.heldBy)
            return std::nullopt;
    }
    if (!readFiles(object, QStringLiteral("worktreeFiles"), record.worktreeFiles) ||
        !readNames(object, QStringLiteral("worktreeFilesNotKept"), record.worktreeFilesNotKept) ||
        !readSettings(object, QStringLiteral("settings"), record.settings) ||
        !readRecord(object, QStringLiteral("worktreeRecord"), record.worktreeRecord) ||
        !readStep(object, QStringLiteral("restoreStep"), record.step))
        return std::nullopt;
    if (const QJsonValue clearing = object.value(QStringLiteral("clearing")); !clearing.isUndefined()) {
        record.clearing = strictUuid(clearing);
        if (!record.clearing)
            return std::nullopt;
    }
    return record;
}

} // namespace tallix
