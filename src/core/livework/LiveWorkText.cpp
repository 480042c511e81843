#include "core/livework/LiveWorkText.h"

#include "core/format/Formatting.h"

#include <QStringList>

#include <algorithm>
#include <cmath>
#include <set>

namespace tallix::LiveWorkText {

namespace {

const QString separator = QStringLiteral(" \u00B7 ");

} // namespace

QString headline(const LiveWorkSummary& summary) {
    if (summary.sessions.isEmpty())
        return QStringLiteral("No AI session is active");
    QString text = Formatting::counted(summary.sessions.size(), "AI session", "AI sessions");
    const int places = summary.placeCount();
    if (places >= 2)
        text += QStringLiteral(" in ") + QString::number(places) + QStringLiteral(" places");
    return text;
}

QString tileHelp(const LiveWorkSummary& summary, quint64 physicalMemory) {
    QString text =
        QStringLiteral("AI tools are using ") + memorySentence(summary.memoryBytes(), physicalMemory) + u'.';
    const int places = summary.placeCount();
    if (places > 0)
        text += u' ' + Formatting::counted(places, "branch or worktree has", "branches and worktrees have") +
                QStringLiteral(" an AI session.");
    return text;
}

QString detailLine(const LiveWorkPlace& place) {
    QStringList parts;
    if (!place.sessions.isEmpty()) {
        const QString line = placeLine(place.sessions.first());
        if (!line.isEmpty())
            parts.append(line);
    }
    const QList<WorkProcess> processes = place.processes();
    if (!processes.isEmpty())
        parts.append(Formatting::counted(processes.size(), "process", "processes"));
    std::set<int> ports;
    for (const WorkProcess& process : processes)
        ports.insert(process.ports.cbegin(), process.ports.cend());
    if (ports.size() == 1) {
        parts.append(QStringLiteral("port ") + QString::number(*ports.begin()));
    } else if (ports.size() > 1) {
        QStringList shown;
        for (auto port = ports.begin(); port != ports.end() && shown.size() < 3; ++port)
            shown.append(QString::number(*port));
        parts.append(QStringLiteral("ports ") + shown.join(QStringLiteral(", ")));
    }
    return parts.join(separator);
}

QString placeLine(const LiveSessionWork& session) {
    QStringList parts;
    if (session.repositoryName)
        parts.append(*session.repositoryName);
    switch (session.placement.kind) {
    case WorkPlacement::Kind::worktree:
        // Worktree folders are often named after the tail of their branch.
        if (session.branch && session.branch->endsWith(session.placement.name))
            parts.append(QStringLiteral("worktree"));
        else
            parts.append(QStringLiteral("worktree ") + session.placement.name);
        break;
    case WorkPlacement::Kind::folder:
        if (session.repositoryName != session.placement.name)
            parts.append(session.placement.name);
        break;
    case WorkPlacement::Kind::mainCopy:
        parts.append(QStringLiteral("main copy"));
        break;
    case WorkPlacement::Kind::unknown:
        break;
    }
    return parts.join(separator);
}

std::optional<QString> branchLine(const LiveSessionWork& session) {
    if (session.branch)
        return *session.branch;
    if (session.detachedAt)
        return QStringLiteral("No branch, at ") + *session.detachedAt;
    return std::nullopt;
}

QString memorySentence(quint64 used, quint64 all) {
    const double share = all == 0 ? 0 : std::min(double(used) / double(all), 1.0);
    return Formatting::memoryCount(used) + QStringLiteral(", ") + percent(share) +
           QStringLiteral(" of this computer's ") + Formatting::memoryCount(all);
}

QString percent(double fraction) {
    // NaN is not above 0 and reads as 0 %.
    if (!(fraction > 0))
        return QStringLiteral("0%");
    return QString::number(qint64(std::round(std::min(fraction, 1.0) * 100))) + u'%';
}

QuotaSeverity severity(double usedFraction) {
    return quotaSeverityOfShare(usedFraction);
}

} // namespace tallix::LiveWorkText
