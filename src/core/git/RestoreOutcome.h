#pragma once
// How restoring a cleared row from its record ended.
#include <QString>

namespace tallix {

class RestoreOutcome {
  public:
    enum class Kind {
        restored,       // everything the record names is back
        restoredPartly, // the branch (and folder) are back but something was not; sentence() says what
        failed,         // restoring stopped; sentence() says why; the record is still needed
    };

    static RestoreOutcome restored() { return RestoreOutcome(Kind::restored, {}); }
    static RestoreOutcome restoredPartly(QString sentence) {
        return RestoreOutcome(Kind::restoredPartly, std::move(sentence));
    }
    static RestoreOutcome failed(QString sentence) {
        return RestoreOutcome(Kind::failed, std::move(sentence));
    }

    Kind kind() const { return m_kind; }
    // Empty when fully restored.
    const QString& sentence() const { return m_sentence; }
    // The record has done its job: restoring it again would only find what is back.
    bool isDone() const { return m_kind != Kind::failed; }

    friend bool operator==(const RestoreOutcome&, const RestoreOutcome&) = default;

  private:
    RestoreOutcome(Kind kind, QString sentence) : m_kind(kind), m_sentence(std::move(sentence)) {}

    Kind m_kind;
    QString m_sentence;
};

} // namespace tallix
