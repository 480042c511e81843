#pragma once
// A local agent source whose files are there but could not be read this time; the store
// then keeps the tool's previous list (and with it what the user acknowledged).
#include "core/async/AppError.h"

namespace tallix {

class AgentSourceError : public AppError {
  public:
    enum class Case {
        folderUnreadable, // the sessions folder exists but cannot be listed
    };

    explicit AgentSourceError(Case c) : m_case(c) {}
    Case errorCase() const { return m_case; }
    QString message() const override;

    friend bool operator==(const AgentSourceError& a, const AgentSourceError& b) {
        return a.m_case == b.m_case;
    }

  private:
    Case m_case;
};

} // namespace tallix
