#pragma once
// Parsers of the kernel's process files. They do no I/O and never fail outward: input that
// does not parse gives nothing (or no rows).
#include "core/procfs/OwnProcesses.h"

#include <QByteArrayView>
#include <QHash>

#include <optional>

namespace tallix::ProcParsing {

using StatFields = OwnProcesses::Place;

// /proc/<pid>/stat. The name in brackets may hold spaces and ")", so the fields are read
// after the last ")".
std::optional<StatFields> stat(QByteArrayView text);
// /proc/<pid>/task/<tid>/stat: whether the thread has ended or is ending (a zombie, or past
// the point of letting go of its files and namespaces); nothing when it does not parse.
std::optional<bool> threadOver(QByteArrayView text);

// /proc/<pid>/status: RssAnon + RssShmem + VmSwap in bytes; nothing without an RssAnon line
// (kernel threads, old kernels).
std::optional<quint64> statusMemory(QByteArrayView text);

// /proc/<pid>/statm: the resident page count (its second field).
std::optional<quint64> statmResidentPages(QByteArrayView text);

// /proc/stat: the boot time in seconds since 1970 ("btime").
std::optional<qint64> bootTime(QByteArrayView text);

// Listening TCP sockets: socket inode to local port.
using ListeningSockets = QHash<quint64, quint16>;

// One row of /proc/net/tcp or tcp6: adds it when its state is listening (0A). Header and
// malformed rows add nothing.
void addNetTCPRow(QByteArrayView row, ListeningSockets& sockets);
// A whole /proc/net/tcp or tcp6 table.
ListeningSockets netTCP(QByteArrayView table);

// The inode of a descriptor link "socket:[N]"; nothing for other links.
std::optional<quint64> socketInode(QByteArrayView link);

} // namespace tallix::ProcParsing
