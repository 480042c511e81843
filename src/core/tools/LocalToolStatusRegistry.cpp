#include "core/tools/LocalToolStatusRegistry.h"

namespace tallix {

void LocalToolStatusRegistry::report(const LocalToolStatus& status, const AIToolID& toolID) {
    const auto it = m_statuses.constFind(toolID);
    if (it != m_statuses.constEnd() && *it == status)
        return;
    m_statuses.insert(toolID, status);
    emit statusesChanged();
}

} // namespace tallix
