#pragma once
// The agent sessions that worked on one row: how many, which tools, when last, and a title.
#include "core/git/SessionLogEntry.h"
#include "core/git/SharedOptional.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace tallix {

struct WorkSessionSummary {
    qint64 count = 0;
    QStringList tools; // distinct, ascending
    std::optional<QDateTime> lastActiveAt;
    SharedOptional<QString> title;

    // Count, tools and last activity take every entry. The title is that of the newest
    // titled entry whose branch fits (the entry has none, branch is none, or they are
    // equal); between equally recent ones the earlier in the list wins.
    static WorkSessionSummary from(const QList<SessionLogEntry>& entries,
                                   const std::optional<QString>& branch);

    friend bool operator==(const WorkSessionSummary&, const WorkSessionSummary&) = default;
};

} // namespace tallix
