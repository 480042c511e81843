#include "core/agents/AgentSourceError.h"

namespace tallix {

QString AgentSourceError::message() const {
    switch (m_case) {
    case Case::folderUnreadable:
        return QStringLiteral("The agent sessions folder could not be read");
    }
    return {};
}

} // namespace tallix
