#include "core/git/PendingRemovals.h"

#include "core/async/RunOnPool.h"
#include "core/files/OutsideFile.h"
#include "core/git/DecimalInteger.h"
#include "core/git/FolderRemoval.h"
#include "core/system/AppPaths.h"

#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

#include <mutex>

namespace tallix {

namespace {

constexpr qint64 maximumFileBytes = 4 * 1024 * 1024;

std::mutex& fileLock() {
    static std::mutex lock;
    return lock;
}

QList<PendingRemovals::Entry> readEntries(const QString& file) {
    QList<PendingRemovals::Entry> entries;
    const std::optional<QByteArray> bytes = OutsideFile::read(
        file, maximumFileBytes, OutsideFile::Links::refuse, OutsideFile::Owner::currentUser);
    if (!bytes)
        return entries;
    const QJsonDocument document = QJsonDocument::fromJson(*bytes);
    for (const QJsonValue& value : document.array()) {
        const QJsonObject object = value.toObject();
        const QJsonValue path = object.value(QStringLiteral("path"));
        const std::optional<qint64> inode = decimalInteger(object.value(QStringLiteral("inode")).toString());
        // Sweeping a wrong path must be impossible, so a doubtful entry is dropped.
        if (path.isString() && QFileInfo(path.toString()).isAbsolute() && inode && *inode >= 0)
            entries.append({path.toString(), quint64(*inode)});
    }
    return entries;
}

void writeEntries(const QString& file, const QList<PendingRemovals::Entry>& entries) {
    if (!AppPaths::ensurePrivateDirectory(QFileInfo(file).path()))
        return;
    QJsonArray array;
    for (const PendingRemovals::Entry& entry : entries)
        array.append(QJsonObject{{QStringLiteral("path"), entry.path},
                                 {QStringLiteral("inode"), QString::number(entry.inode)}});
    QSaveFile save(file);
    if (!save.open(QIODevice::WriteOnly))
        return;
    save.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    save.write(QJsonDocument(array).toJson(QJsonDocument::Compact));
    save.commit();
}

} // namespace

QString PendingRemovals::defaultFile() {
    return AppPaths::applicationSupportDirectory() + QStringLiteral("/pending-removals.json");
}

QList<PendingRemovals::Entry> PendingRemovals::entries() const {
    const std::lock_guard guard(fileLock());
    return readEntries(m_file);
}

void PendingRemovals::add(const Entry& entry) const {
    const std::lock_guard guard(fileLock());
    QList<Entry> entries = readEntries(m_file);
    entries.removeIf([&](const Entry& e) { return e.path == entry.path; });
    entries.append(entry);
    writeEntries(m_file, entries);
}

void PendingRemovals::remove(const QString& path) const {
    const std::lock_guard guard(fileLock());
    QList<Entry> entries = readEntries(m_file);
    if (entries.removeIf([&](const Entry& e) { return e.path == path; }) > 0)
        writeEntries(m_file, entries);
}

QList<PendingRemovals::Entry> PendingRemovals::finishNow() const {
    QList<Entry> stayed;
    for (const Entry& entry : entries()) {
        const FolderRemoval::PathState state = FolderRemoval::inspect(entry.path);
        if (!state.failure.isEmpty())
            continue; // cannot look now; try again next time
        const bool ours = state.kind == FolderRemoval::PathKind::folder && state.inode == entry.inode &&
                          QFileInfo(entry.path).fileName().startsWith(FolderRemoval::asidePrefix);
        if (ours && !FolderRemoval::deleteTree(entry.path, entry.inode)) {
            stayed.append(entry);
            continue;
        }
        remove(entry.path);
    }
    return stayed;
}

QCoro::Task<QList<PendingRemovals::Entry>> PendingRemovals::finish() const {
    // Not a coroutine: the copy is taken now, whatever becomes of this object.
    return runOnPool([self = *this] { return self.finishNow(); });
}

SharedTask<QList<PendingRemovals::Entry>> PendingRemovals::finishOnce() const {
    // A second run in the same process would only walk again what the first could not delete.
    static QHash<QString, SharedTask<QList<Entry>>> runs;
    auto run = runs.constFind(m_file);
    if (run == runs.constEnd())
        run = runs.insert(m_file, SharedTask<QList<Entry>>(finish()));
    return *run;
}

} // namespace tallix
