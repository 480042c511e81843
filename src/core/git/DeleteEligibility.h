#pragma once
// Whether a row may be cleared, or the sentence that says why not.
#include <QString>

namespace tallix {

class DeleteEligibility {
  public:
    static DeleteEligibility eligible() { return DeleteEligibility(QString()); }
    static DeleteEligibility blocked(QString reason) { return DeleteEligibility(std::move(reason)); }

    bool isEligible() const { return m_reason.isEmpty(); }
    // Empty when eligible.
    const QString& reason() const { return m_reason; }

    friend bool operator==(const DeleteEligibility&, const DeleteEligibility&) = default;

  private:
    explicit DeleteEligibility(QString reason) : m_reason(std::move(reason)) {}
    QString m_reason;
};

} // namespace tallix
