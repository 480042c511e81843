#pragma once
// The published per-tool connection statuses every local usage source reports into.
// Main thread only.
#include "core/domain/AIToolID.h"
#include "core/tools/LocalToolStatus.h"

#include <QMap>
#include <QObject>

namespace tallix {

class LocalToolStatusRegistry : public QObject {
    Q_OBJECT
  public:
    explicit LocalToolStatusRegistry(QObject* parent = nullptr) : QObject(parent) {}

    const QMap<AIToolID, LocalToolStatus>& statuses() const { return m_statuses; }
    LocalToolStatus status(const AIToolID& toolID) const { return m_statuses.value(toolID); }

    // Publishes only real changes: reporting the status already held does nothing.
    void report(const LocalToolStatus& status, const AIToolID& toolID);

  signals:
    void statusesChanged();

  private:
    QMap<AIToolID, LocalToolStatus> m_statuses;
};

} // namespace tallix
