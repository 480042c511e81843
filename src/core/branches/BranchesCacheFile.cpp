#include "core/branches/BranchesCacheFile.h"

#include "core/files/FileLock.h"
#include "core/files/WholeFile.h"
#include "core/git/CacheCoding.h"
#include "core/system/AppPaths.h"

#include <QFileInfo>

#include <QJsonArray>
#include <QJsonDocument>

namespace tallix {

namespace {

// Missing and null both mean absent, as for any optional member.
bool isAbsent(const QJsonValue& value) {
    return value.isUndefined() || value.isNull();
}

template <class T, class Decode>
std::optional<QHash<QString, T>> decodedMap(const QJsonValue& value, Decode decode) {
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject object = value.toObject();
    QHash<QString, T> map;
    map.reserve(object.size());
    for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
        if (!it.value().isObject())
            return std::nullopt;
        std::optional<T> decoded = decode(it.value().toObject());
        if (!decoded)
            return std::nullopt;
        map.insert(it.key(), std::move(*decoded));
    }
    return map;
}

template <class T> QJsonObject encodedMap(const QHash<QString, T>& map) {
    QJsonObject object;
    for (auto it = map.cbegin(); it != map.cend(); ++it)
        object.insert(it.key(), it.value().toJson());
    return object;
}

} // namespace

QJsonObject BranchesCacheFile::Repository::toJson() const {
    QJsonObject object{{QStringLiteral("tips"), encodedMap(tips)}};
    if (index)
        object.insert(QStringLiteral("index"), index->toJson());
    if (subjects) {
        QJsonObject map;
        for (auto it = subjects->cbegin(); it != subjects->cend(); ++it)
            map.insert(it.key(), it.value());
        object.insert(QStringLiteral("subjects"), map);
    }
    if (indexTimeout)
        object.insert(QStringLiteral("indexTimeout"),
                      QJsonObject{{QStringLiteral("baseCommit"), indexTimeout->baseCommit},
                                  {QStringLiteral("at"), CacheCoding::date(indexTimeout->at)}});
    return object;
}

std::optional<BranchesCacheFile::Repository>
BranchesCacheFile::Repository::fromJson(const QJsonObject& object) {
    Repository repository;
    std::optional<QHash<QString, TipFacts>> tips =
        decodedMap<TipFacts>(object.value(QStringLiteral("tips")), &TipFacts::fromJson);
    if (!tips)
        return std::nullopt;
    repository.tips = std::move(*tips);

    const QJsonValue index = object.value(QStringLiteral("index"));
    if (!isAbsent(index)) {
        if (!index.isObject())
            return std::nullopt;
        repository.index = MainBranchIndex::fromJson(index.toObject());
        if (!repository.index)
            return std::nullopt;
    }

    const QJsonValue subjects = object.value(QStringLiteral("subjects"));
    if (!isAbsent(subjects)) {
        if (!subjects.isObject())
            return std::nullopt;
        const QJsonObject map = subjects.toObject();
        QHash<QString, QString> texts;
        texts.reserve(map.size());
        for (auto it = map.constBegin(); it != map.constEnd(); ++it) {
            if (!it.value().isString())
                return std::nullopt;
            texts.insert(it.key(), it.value().toString());
        }
        repository.subjects = std::move(texts);
    }

    const QJsonValue timeout = object.value(QStringLiteral("indexTimeout"));
    if (!isAbsent(timeout)) {
        const QJsonValue base = timeout.toObject().value(QStringLiteral("baseCommit"));
        const std::optional<QDateTime> at = CacheCoding::date(timeout.toObject().value(QStringLiteral("at")));
        if (!timeout.isObject() || !base.isString() || !at)
            return std::nullopt;
        repository.indexTimeout = IndexTimeout{base.toString(), *at};
    }
    return repository;
}

QByteArray BranchesCacheFile::encoded() const {
    QJsonArray storage;
    for (const ToolStorageEntry& entry : toolStorage)
        storage.append(entry.toJson());
    QJsonObject object{
        {QStringLiteral("version"), version},
        {QStringLiteral("sessions"), encodedMap(sessions)},
        {QStringLiteral("repositories"), encodedMap(repositories)},
        {QStringLiteral("sizes"), encodedMap(sizes)},
        {QStringLiteral("toolStorage"), storage},
    };
    if (sessionFormat)
        object.insert(QStringLiteral("sessionFormat"), *sessionFormat);
    if (toolStorageMeasuredAt)
        object.insert(QStringLiteral("toolStorageMeasuredAt"), CacheCoding::date(*toolStorageMeasuredAt));
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

std::optional<BranchesCacheFile> BranchesCacheFile::decoded(const QByteArray& bytes) {
    // Qt's parser refuses deep nesting itself, so a hostile file fails here.
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();

    BranchesCacheFile cache;
    const std::optional<qint64> version = CacheCoding::integer(object.value(QStringLiteral("version")));
    if (version != currentVersion)
        return std::nullopt;
    cache.version = *version;

    const QJsonValue format = object.value(QStringLiteral("sessionFormat"));
    if (!isAbsent(format)) {
        cache.sessionFormat = CacheCoding::integer(format);
        if (!cache.sessionFormat)
            return std::nullopt;
    }

    const QJsonValue sessions = object.value(QStringLiteral("sessions"));
    if (cache.sessionFormat == currentSessionFormat) {
        std::optional<QHash<QString, SessionLogEntry>> entries =
            decodedMap<SessionLogEntry>(sessions, &SessionLogEntry::fromJson);
        if (!entries)
            return std::nullopt;
        cache.sessions = std::move(*entries);
    } else if (!sessions.isObject()) {
        // Entries of an older format are dropped unread, but the member must be there.
        return std::nullopt;
    }

    std::optional<QHash<QString, Repository>> repositories =
        decodedMap<Repository>(object.value(QStringLiteral("repositories")), &Repository::fromJson);
    std::optional<QHash<QString, FolderSize>> sizes =
        decodedMap<FolderSize>(object.value(QStringLiteral("sizes")), &FolderSize::fromJson);
    const QJsonValue storage = object.value(QStringLiteral("toolStorage"));
    if (!repositories || !sizes || !storage.isArray())
        return std::nullopt;
    cache.repositories = std::move(*repositories);
    cache.sizes = std::move(*sizes);
    for (const QJsonValue& value : storage.toArray()) {
        std::optional<ToolStorageEntry> entry =
            value.isObject() ? ToolStorageEntry::fromJson(value.toObject()) : std::nullopt;
        if (!entry)
            return std::nullopt;
        cache.toolStorage.append(std::move(*entry));
    }

    const QJsonValue measuredAt = object.value(QStringLiteral("toolStorageMeasuredAt"));
    if (!isAbsent(measuredAt)) {
        cache.toolStorageMeasuredAt = CacheCoding::date(measuredAt);
        if (!cache.toolStorageMeasuredAt)
            return std::nullopt;
    }
    return cache;
}

void BranchesCacheFile::removeLeftovers(const QString& file) {
    WholeFile::removeLeftoversOnce(file, FileLock::besideFile(file));
}

std::optional<QString> BranchesCacheFile::Writes::write(quint64 order, const QByteArray& bytes,
                                                        const QString& file) {
    const std::lock_guard guard(m_lock);
    if (order < m_written)
        return std::nullopt;
    const QString folder = QFileInfo(file).path();
    std::optional<QString> failure;
    if (!AppPaths::ensurePrivateDirectory(folder)) {
        failure = QStringLiteral("%1 can't be made").arg(folder);
    } else {
        // Held while the save's temporary file is there: another Tallix's start removes only
        // those that no save holds.
        const QString lockFile = FileLock::besideFile(file);
        const FileLock::Taken lock = FileLock::take(lockFile);
        if (lock.lock)
            failure = WholeFile::write(file, bytes);
        else
            failure = lock.busy ? FileLock::busyMessage()
                                : QStringLiteral("Tallix couldn't take the lock on %1.").arg(lockFile);
    }
    if (!failure)
        m_written = order;
    m_failure = failure;
    return failure;
}

std::optional<QString> BranchesCacheFile::Writes::failure() const {
    const std::lock_guard guard(m_lock);
    return m_failure;
}

} // namespace tallix
