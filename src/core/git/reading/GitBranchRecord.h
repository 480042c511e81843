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
    // A symbolic ref: the branch it names (below refs/heads/; another ref by its full name), as
    // git follows it; tip is that one's. It holds nothing of its own.
    std::optional<QString> aliasOf;

    friend bool operator==(const GitBranchRecord&, const GitBranchRecord&) = default;
};

} // namespace tallix
