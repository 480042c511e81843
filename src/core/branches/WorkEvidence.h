#pragma once
// The details of one row shown when its card is unfolded: its newest commits and the files
// it changed, each list cut short with a count of what was left out.
#include <QList>
#include <QString>
#include <QStringList>

namespace tallix {

struct WorkEvidence {
    static constexpr int listed = 6;

    QStringList commits; // subjects, newest first
    qint64 moreCommits = 0;
    QStringList files; // changed or new paths in the row's folder
    qint64 moreFiles = 0;

    friend bool operator==(const WorkEvidence&, const WorkEvidence&) = default;
};

} // namespace tallix
