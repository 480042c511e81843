#pragma once
// The folders moved aside for removal that are not gone yet, kept in a small file of our
// own so that a removal cut short (a crash, a power cut, a file that would not go) is
// finished at the next start. Only folders recorded here are ever swept, and only while
// they are still the very folder that was moved (same inode, no link, aside name).
//
// One file, read and rewritten whole under a lock shared by the whole process. The
// blocking members belong on the pool.
#include "core/async/SharedTask.h"

#include <QList>
#include <QString>
#include <qcoro/qcorotask.h>

namespace tallix {

class PendingRemovals {
  public:
    struct Entry {
        QString path;
        quint64 inode = 0;

        friend bool operator==(const Entry&, const Entry&) = default;
    };

    // ~/.local/share/Tallix/pending-removals.json
    static QString defaultFile();

    explicit PendingRemovals(QString file = defaultFile()) : m_file(std::move(file)) {}
    const QString& file() const { return m_file; }

    // Blocking. A file that cannot be read counts as empty; a write that fails is
    // dropped (the entry is then only missing from a later sweep).
    QList<Entry> entries() const;
    void add(const Entry& entry) const;
    void remove(const QString& path) const;

    // Deletes the recorded folders, on the pool; an entry leaves the file once its path
    // is free, or no longer holds the folder that was moved (that one is left alone).
    // Gives the entries whose folder could not be deleted whole (they stay noted).
    QCoro::Task<QList<Entry>> finish() const;
    // The same, blocking.
    QList<Entry> finishNow() const;
    // finish() once per file in the process: the first call starts it, and every call, before
    // or after it ends, joins that run. Main thread.
    SharedTask<QList<Entry>> finishOnce() const;

  private:
    QString m_file;
};

} // namespace tallix
