#include "core/procfs/OwnProcesses.h"

#include <utility>

namespace tallix {

namespace {

// Deeper than any chain of programs starting programs within one session.
constexpr int longestChain = 64;

} // namespace

OwnProcesses::OwnProcesses(qint32 ownID, Read read) : m_ownID(ownID), m_read(std::move(read)) {}

const std::optional<OwnProcesses::Place>& OwnProcesses::placeOf(qint32 id) {
    const auto known = m_places.find(id);
    if (known != m_places.end())
        return known->second;
    return m_places.emplace(id, m_read ? m_read(id) : std::nullopt).first->second;
}

bool OwnProcesses::contains(qint32 id, const Place& place) {
    if (id == m_ownID)
        return true;
    // Read already: a later process's chain may pass through it.
    m_places.try_emplace(id, place);
    const std::optional<Place>& own = placeOf(m_ownID);
    if (!own)
        return place.parentID == m_ownID;
    Place at = place;
    for (int step = 0; step < longestChain; ++step) {
        // A process that leads a session of its own, or stands under one that does, was
        // opened for the user.
        if (at.session != own->session)
            return false;
        if (at.parentID == m_ownID)
            return true;
        if (at.parentID <= 1)
            return false;
        const std::optional<Place>& parent = placeOf(at.parentID);
        // A parent started after its child is a newcomer under a reused id: the chain ended.
        if (!parent || parent->startTicks > at.startTicks)
            return false;
        at = *parent;
    }
    return false;
}

} // namespace tallix
