#include "core/branches/BranchesPresentation.h"

#include <QStringList>

#include <algorithm>

namespace tallix::BranchesPresentation {

QString runningSummary(const WorkItem& item) {
    const QList<WorkProcess>& processes = item.processes;
    if (processes.isEmpty())
        return {};
    const auto listener = std::find_if(processes.begin(), processes.end(),
                                       [](const WorkProcess& process) { return !process.ports.isEmpty(); });
    if (listener != processes.end()) {
        int lowest = listener->ports.first();
        for (const WorkProcess& process : processes)
            for (const int port : process.ports)
                lowest = std::min(lowest, port);
        QString text = listener->name + QStringLiteral(" on port ") + QString::number(lowest);
        if (processes.size() >= 2)
            text += QStringLiteral(" and ") + QString::number(processes.size() - 1) + QStringLiteral(" more");
        return text;
    }
    QStringList names;
    for (const WorkProcess& process : processes)
        names.append(process.name);
    names.sort();
    names.removeDuplicates();
    QString text = names.mid(0, 2).join(QStringLiteral(", "));
    if (names.size() >= 3)
        text += QStringLiteral(" and ") + QString::number(names.size() - 2) + QStringLiteral(" more");
    return text;
}

} // namespace tallix::BranchesPresentation
