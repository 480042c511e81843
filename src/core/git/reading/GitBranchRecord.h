#pragma once
// One local branch as for-each-ref prints it.
#include <QDateTime>
#include <QString>

#include <optional>

namespace tallix {

struct GitBranchRecord {
    QString name; // below refs/heads, may hold "/"
    QString tip;
    std::optional<QString> upstream; // short name; none when not configured
    bool upstreamIsGone = false;     // configured, but no longer there
    std::optional<QDateTime> committedAt;

    friend bool operator==(const GitBranchRecord&, const GitBranchRecord&) = default;
};

} // namespace tallix
