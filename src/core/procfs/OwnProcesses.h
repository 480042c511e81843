#pragma once
// Which running processes are Tallix's own: those whose parent chain reaches it without
// leaving its session (git, the shell git starts for a filter, git-lfs, what a hook starts).
// They are never a user's work. What Tallix opens for the user (a terminal, a file manager)
// leads a session of its own, so it and everything under it are the user's.
#include <QtGlobal>

#include <functional>
#include <optional>
#include <unordered_map>

namespace tallix {

class OwnProcesses {
  public:
    // What /proc/<pid>/stat tells of where a process stands.
    struct Place {
        qint32 parentID = 0;
        qint32 session = 0;
        quint64 startTicks = 0; // clock ticks after boot

        friend bool operator==(const Place&, const Place&) = default;
    };
    // A process's place; nothing when it has ended or cannot be read.
    using Read = std::function<std::optional<Place>(qint32 id)>;

    // Reads places only when asked about a process, each at most once.
    OwnProcesses(qint32 ownID, Read read);

    // Whether the process `id`, standing at `place` (kept for the chains that pass through
    // it), is Tallix or one of its own. When Tallix's own place cannot be read, only its
    // direct children are.
    bool contains(qint32 id, const Place& place);

  private:
    const std::optional<Place>& placeOf(qint32 id);

    qint32 m_ownID;
    Read m_read;
    std::unordered_map<qint32, std::optional<Place>> m_places;
};

} // namespace tallix
