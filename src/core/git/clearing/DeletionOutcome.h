#pragma once
// How clearing one row ended.
#include "core/git/clearing/DeletionRecord.h"

#include <QString>

#include <optional>

namespace tallix {

class DeletionOutcome {
  public:
    enum class Kind {
        deleted, // git did what clearing the row asks for; record() says what
        refused, // the row was not touched (the fresh re-check said no)
        failed,  // a git step failed; record() is there when something was already removed
    };

    static DeletionOutcome deleted(DeletionRecord record) {
        QString name = record.displayName;
        return DeletionOutcome(Kind::deleted, std::move(name), {}, std::move(record));
    }
    static DeletionOutcome refused(QString name, QString reason) {
        return DeletionOutcome(Kind::refused, std::move(name), std::move(reason), std::nullopt);
    }
    static DeletionOutcome failed(QString name, QString reason, std::optional<DeletionRecord> record) {
        return DeletionOutcome(Kind::failed, std::move(name), std::move(reason), std::move(record));
    }
    // Failed where a step may still be under way on a disk that stopped answering: its record stays
    // under way as the log notes it, for the next start to settle.
    static DeletionOutcome leftForNextStart(QString name, QString reason) {
        DeletionOutcome outcome(Kind::failed, std::move(name), std::move(reason), std::nullopt);
        outcome.m_leftForNextStart = true;
        return outcome;
    }

    Kind kind() const { return m_kind; }
    // The row's display name.
    const QString& name() const { return m_name; }
    // Empty for deleted.
    const QString& reason() const { return m_reason; }
    const std::optional<DeletionRecord>& record() const { return m_record; }
    bool isLeftForNextStart() const { return m_leftForNextStart; }

    friend bool operator==(const DeletionOutcome&, const DeletionOutcome&) = default;

  private:
    DeletionOutcome(Kind kind, QString name, QString reason, std::optional<DeletionRecord> record)
        : m_kind(kind), m_name(std::move(name)), m_reason(std::move(reason)), m_record(std::move(record)) {}

    Kind m_kind;
    QString m_name;
    QString m_reason;
    std::optional<DeletionRecord> m_record;
    bool m_leftForNextStart = false;
};

} // namespace tallix
