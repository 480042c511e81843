#pragma once
// Lists the running processes of interest from /proc: the folder each works in, its program
// file, and for the wanted ones its parent, start, name, memory and (on request) listening
// TCP ports. Tallix itself and its own processes (OwnProcesses) are never listed. Blocking
// and stateless: callers run it on the pool.
#include "core/git/WorkProcess.h"
#include "core/procfs/ProcParsing.h"

#include <QByteArrayView>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace tallix::ProcessScanner {

// Called with (process id, folder, executable path) for every process with a folder; only
// the processes it wants pay for the further reads. Runs on the scanning thread.
using Filter = std::function<bool(qint32, const QString&, const std::optional<QString>&)>;

// Where and how the scanner reads; tests point it at a folder tree laid out like /proc.
struct Source {
    QString procRoot;
    qint32 ownID = 0;      // this program's process id
    long clockTicks = 100; // of the start times in stat
    long pageSize = 4096;  // of statm
    // One dump of the system's listening TCP sockets (v4 and v6); nothing when it fails, and
    // the net/tcp and net/tcp6 tables under procRoot are read instead.
    std::function<std::optional<ProcParsing::ListeningSockets>()> dumpListeningSockets;

    static Source live();
};

// Only the first this many process ids of the listing are examined.
inline constexpr int maximumProcesses = 8192;
// Only the first this many descriptors of a process are looked at for sockets.
inline constexpr int maximumDescriptors = 65536;

// Every process except those working in "/".
bool defaultFilter(qint32 id, const QString& folder, const std::optional<QString>& executablePath);

// The wanted processes in the order the listing gave them; nothing when the process list
// itself cannot be read (which is not the same as no processes). A process that ends while
// it is read drops out or keeps what was read before.
std::optional<QList<WorkProcess>> scan(bool includePorts, const Filter& wanted = defaultFilter,
                                       const Source& source = Source::live());

// Decides by a program's file name (the part after the last slash, as the kernel gives it)
// whether its path is wanted.
using NameFilter = std::function<bool(QByteArrayView)>;

// (process id, executable path) of every listed process whose program file can be read and
// whose name is wanted (all when no filter), this program's own included; nothing when the
// list cannot be read. One link read per process: it runs every few seconds.
std::optional<QList<std::pair<qint32, QString>>> executables(const Source& source = Source::live(),
                                                             const NameFilter& wantedName = {});

// The kernel's listening TCP sockets over NETLINK_SOCK_DIAG; nothing when the dump fails.
std::optional<ProcParsing::ListeningSockets> dumpListeningSockets();

} // namespace tallix::ProcessScanner
