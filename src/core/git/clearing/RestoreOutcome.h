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
        unfinished,     // restoring stopped with part of it back (the branch without its folder, a
                        // folder git's add left half made); sentence() says why; the record is
                        // still needed to finish it
        gone,           // the record is no longer in the log (restored elsewhere, or let go): nothing
                        // was done, and it is offered no more; sentence() says why
    };

    static RestoreOutcome restored() { return RestoreOutcome(Kind::restored, {}); }
    static RestoreOutcome restoredPartly(QString sentence) {
        return RestoreOutcome(Kind::restoredPartly, std::move(sentence));
    }
    static RestoreOutcome failed(QString sentence) {
        return RestoreOutcome(Kind::failed, std::move(sentence));
    }
    static RestoreOutcome unfinished(QString sentence) {
        return RestoreOutcome(Kind::unfinished, std::move(sentence));
    }
    static RestoreOutcome gone(QString sentence) { return RestoreOutcome(Kind::gone, std::move(sentence)); }

    Kind kind() const { return m_kind; }
    // Empty when fully restored.
    const QString& sentence() const { return m_sentence; }
    // The record has done its job: restoring it again would only find what is back.
    bool isDone() const { return m_kind == Kind::restored || m_kind == Kind::restoredPartly; }

    friend bool operator==(const RestoreOutcome&, const RestoreOutcome&) = default;

  private:
    RestoreOutcome(Kind kind, QString sentence) : m_kind(kind), m_sentence(std::move(sentence)) {}

    Kind m_kind;
    QString m_sentence;
};

} // namespace tallix
