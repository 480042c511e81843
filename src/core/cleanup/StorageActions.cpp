#include "core/cleanup/StorageActions.h"

#include "core/format/Formatting.h"
#include "core/livework/LiveWorkText.h"

#include <algorithm>
#include <limits>

namespace tallix {

namespace {

using Operation = BranchesStore::CleanupProgress::Operation;

// (total − available, at least 0) ÷ total in 0...1; 0 without a disk or a total below 1.
double usedFraction(const std::optional<DiskSpace>& disk) {
    if (!disk || disk->totalBytes < 1)
        return 0;
    const double used = double(std::max<qint64>(0, disk->totalBytes - disk->availableBytes));
    return std::clamp(used / double(disk->totalBytes), 0.0, 1.0);
}

qint64 saturatingAdd(qint64 a, qint64 b) {
    qint64 sum = 0;
    if (__builtin_add_overflow(a, b, &sum))
        return b > 0 ? std::numeric_limits<qint64>::max() : std::numeric_limits<qint64>::min();
    return sum;
}

QString joined(const QStringList& sentences) {
    QStringList kept;
    for (const QString& sentence : sentences)
        if (!sentence.isEmpty())
            kept.append(sentence);
    return kept.join(u' ');
}

} // namespace

std::optional<BranchesStore::ResultMessage> StorageActions::clearedMessage() const {
    if (isReviewing || !store.result || store.result->deletedCount <= 0)
        return std::nullopt;
    return store.result;
}

std::optional<QString> StorageActions::problems() const {
    QStringList problems;
    const std::optional<BranchesStore::ResultMessage> cleared = clearedMessage();
    if (cleared && cleared->isProblem)
        problems = cleared->text.split(u'\n', Qt::SkipEmptyParts).mid(1);
    // Still there, and nothing deletes them now: said, not left out of sight.
    for (const QString& path : store.stuckRemovals)
        if (!cleared || !cleared->leftovers.contains(path))
            problems.append(CleanupText::stuckRemoval(path, store.placesTaken.value(path)));
    if (problems.isEmpty())
        return std::nullopt;
    return problems.join(u'\n');
}

std::optional<QString> StorageActions::freeText() const {
    if (!store.disk)
        return std::nullopt;
    return Formatting::fileCount(store.disk->availableBytes) + QStringLiteral(" free now");
}

QString StorageActions::headline() const {
    if (store.progress) {
        if (store.progress->isStopping)
            return QStringLiteral("Stopping after the current item\u2026");
        const int inHand = std::min(store.progress->completed + 1, store.progress->total);
        return (store.progress->operation == Operation::restoring ? QStringLiteral("Restoring ")
                                                                  : QStringLiteral("Clearing ")) +
               QString::number(inHand) + QStringLiteral(" of ") + QString::number(store.progress->total) +
               u'\u2026';
    }
    if (const auto cleared = clearedMessage()) {
        if (cleared->freedBytes >= 1)
            return QStringLiteral("Freed about ") + Formatting::fileCount(cleared->freedBytes);
        return QStringLiteral("Cleared ") + CleanupText::items(cleared->deletedCount);
    }
    if (store.gitIsMissing)
        return QStringLiteral("Git isn't installed");
    if (previewDisk)
        return QStringLiteral("About ") + Formatting::fileCount(previewDisk->availableBytes) +
               QStringLiteral(" free after clearing");
    if (pickedBytes >= 1)
        return QStringLiteral("You can free about ") + Formatting::fileCount(pickedBytes);
    if (isReviewing)
        return pickedCount == 0 ? QStringLiteral("Nothing ticked yet")
                                : QStringLiteral("You can tidy ") + CleanupText::items(pickedCount);
    if (safeToClear.isEmpty())
        return store.activity.kind() == BranchesActivity::Kind::idle
                   ? QStringLiteral("Nothing to clear right now")
                   : QStringLiteral("Reading your repositories\u2026");
    return QStringLiteral("You can tidy ") +
           CleanupText::items(pickedCount >= 1 ? pickedCount : safeToClear.size());
}

QString StorageActions::detail() const {
    if (store.progress)
        return QStringLiteral(
            "Each one is checked again just before it goes, and left alone if anything changed.");
    if (const auto cleared = clearedMessage()) {
        const std::optional<QString> free = freeText();
        return joined(
            {CleanupText::items(cleared->deletedCount) + QStringLiteral(" cleared."),
             free ? *free + u'.' : QString(),
             cleared->undoable.isEmpty()
                 ? QString()
                 : QStringLiteral("Undo brings back branches and folders, not caches or ignored files.")});
    }
    if (previewDisk)
        return LiveWorkText::percent(usedFraction(previewDisk)) + QStringLiteral(" used after, down from ") +
               LiveWorkText::percent(usedFraction(store.disk)) +
               QStringLiteral(". Preview of the default clear choice.");

    QString disk;
    if (!store.disk || pickedBytes < 1) {
        if (const std::optional<QString> free = freeText())
            disk = *free + u'.';
    } else {
        disk = Formatting::fileCount(store.disk->availableBytes) + QStringLiteral(" free now, about ") +
               Formatting::fileCount(saturatingAdd(store.disk->availableBytes, pickedBytes)) +
               QStringLiteral(" after.");
    }
    const bool idle = store.activity.kind() == BranchesActivity::Kind::idle;
    if (safeToClear.isEmpty())
        return joined({disk, idle
                                 ? QStringLiteral("Everything here is running or holds work worth a look.")
                                 : QStringLiteral("Branches that are merged or empty show up here as they're "
                                                  "checked.")});
    const qint64 cache = defaultPicks.cacheBytes;
    QString lane = QString::number(defaultPicks.count) + QStringLiteral(" merged or empty");
    lane += cache < 1 ? QStringLiteral(".")
                      : QStringLiteral(", ") + Formatting::fileCount(cache) +
                            QStringLiteral(" of it cache a build makes again.");
    return joined({disk, lane,
                   store.activity.kind() == BranchesActivity::Kind::measuring
                       ? QStringLiteral("Still measuring.")
                       : QString()});
}

QList<StorageActions::Button> StorageActions::buttons() const {
    if (store.progress) {
        const bool stopping = store.progress->isStopping;
        return {{Button::Kind::stop,
                 stopping ? QStringLiteral("Stopping\u2026") : QStringLiteral("Stop After Current Item"),
                 !stopping && store.progress->operation != Operation::restoring, QString(), false}};
    }
    if (const auto cleared = clearedMessage()) {
        QList<Button> shown;
        if (!cleared->undoable.isEmpty())
            shown.append({Button::Kind::undo, QStringLiteral("Undo"), !store.isDeleting, QString(), false});
        if (defaultPicks.count >= 1)
            shown.append(
                {Button::Kind::reviewRest, QStringLiteral("Review the Rest\u2026"), true, QString(), false});
        shown.append({Button::Kind::done, QStringLiteral("Done"), true, QString(), false});
        return shown;
    }
    if (!isReviewing && !safeToClear.isEmpty())
        return {{Button::Kind::review, QStringLiteral("Review and Clear\u2026"), !store.isDeleting,
                 safeToClear.size() == 1
                     ? QStringLiteral("Review the 1 safe item")
                     : QStringLiteral("Review all ") + QString::number(safeToClear.size()) +
                           QStringLiteral(" safe items"),
                 true}};
    return {};
}

} // namespace tallix
