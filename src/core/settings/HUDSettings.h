#pragma once

#include <memory>
#include <optional>

#include <QList>
#include <QMap>
#include <QObject>
#include <QPointF>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>

#include "core/domain/AIToolID.h"
#include "core/domain/QuotaSnapshot.h"
#include "core/settings/HUDPosition.h"
#include "core/settings/HUDSettingsPayload.h"
#include "core/settings/MagnetEdge.h"

class QSettings;

namespace tallix {

// The persisted HUD settings: tool and limit order and visibility, rail scale and
// opacity, alert step, docking and the panel position per display. Main thread only.
//
// Every change is saved at once as JSON text under "tallyrig.settings.v1". Signals
// are emitted after the new value is stored and saved: the property's own signal,
// then changed(). Setters notify even when the value is the same. A change that could
// not be saved stays in memory, and saveFailure() says why until a save works again.
// What another Tallix (or another holder of the defaults) saved in the record since
// this one last read or wrote it is kept field by field at a save, and taken in then
// (its fields' signals first, then changed()). A record a later build saved (a version
// above this one's) loads as a new record and is never taken in; a save writes onto it
// only what changed here, and it keeps its version and the rest.
class HUDSettings : public QObject {
    Q_OBJECT
    Q_PROPERTY(QStringList bucketOrder READ bucketOrder WRITE setBucketOrder NOTIFY bucketOrderChanged)
    Q_PROPERTY(double scale READ scale WRITE setScale NOTIFY scaleChanged)
    Q_PROPERTY(double opacity READ opacity WRITE setOpacity NOTIFY opacityChanged)
    Q_PROPERTY(bool showsResetCredits READ showsResetCredits WRITE setShowsResetCredits NOTIFY
                   showsResetCreditsChanged)
    Q_PROPERTY(int usageAlertIntervalPercent READ usageAlertIntervalPercent WRITE setUsageAlertIntervalPercent
                   NOTIFY usageAlertIntervalPercentChanged)
    Q_PROPERTY(bool magnetEnabled READ magnetEnabled WRITE setMagnetEnabled NOTIFY magnetEnabledChanged)

  public:
    using Payload = HUDSettingsPayload;

    static constexpr const char* storageKey = "tallyrig.settings.v1";

    // Loads the stored record (never writes). Every save goes to `defaults`,
    // which other stores of the application may share.
    explicit HUDSettings(std::shared_ptr<QSettings> defaults, QObject* parent = nullptr);
    ~HUDSettings() override;

    // The application's user defaults (native format, ~/.config/Tallix/Tallix.conf; kept in
    // memory for the run when something other than a regular file is there).
    static std::shared_ptr<QSettings> standardDefaults();

    const Payload& payload() const { return m_payload; }

    // "Tallix couldn't save this setting: " and the reason, while the last save failed; none
    // while saving works.
    const std::optional<QString>& saveFailure() const { return m_saveFailure; }
    // How a save of these defaults made for a setting kept elsewhere (an added folder) went: its
    // failure is said as this record's own, until a save works again.
    void tookSave(const std::optional<QString>& reason);

    QStringList bucketOrder() const { return m_payload.bucketOrder; }
    void setBucketOrder(const QStringList& order);
    QSet<QString> hiddenBucketIDs() const { return m_payload.hiddenBucketIDs; }
    void setHiddenBucketIDs(const QSet<QString>& ids);
    QList<AIToolID> toolOrder() const { return m_payload.toolOrder; }
    void setToolOrder(const QList<AIToolID>& order);
    QSet<AIToolID> hiddenToolIDs() const { return m_payload.hiddenToolIDs; }
    void setHiddenToolIDs(const QSet<AIToolID>& ids);
    double scale() const { return m_payload.scale; }
    void setScale(double scale); // clamped to 0.5...2.5
    double opacity() const { return m_payload.opacity; }
    void setOpacity(double opacity); // clamped to 0.1...1.0
    bool showsResetCredits() const { return m_payload.showsResetCredits; }
    void setShowsResetCredits(bool shows);
    int usageAlertIntervalPercent() const { return m_payload.usageAlertIntervalPercent; }
    void setUsageAlertIntervalPercent(int percent); // ignores anything but 5, 10, 20, 50
    bool magnetEnabled() const { return m_payload.magnetEnabled; }
    void setMagnetEnabled(bool enabled);

    // Saved panel positions keyed by the caller's display key (bottom-left corners, y down).
    QMap<QString, HUDPosition> positions() const { return m_payload.positions; }
    // The display of the most recently saved position.
    std::optional<QString> lastDisplayKey() const { return m_payload.lastDisplayKey; }
    // Replaces the display's position (the panel's bottom-left corner) and makes it the last
    // display.
    void setPosition(QPointF bottomLeft, std::optional<MagnetEdge> edge, const QString& displayKey);
    // The saved point on that display; its corner and edge are in positions().
    std::optional<QPointF> position(const QString& displayKey) const;

    // The visible snapshots in the user's tool order, then limit order.
    QList<QuotaSnapshot> ordered(const QList<QuotaSnapshot>& snapshots) const;
    // Learns new limits and tools, and once per tool shows only its preferred
    // limit when several arrive together. Notifies and saves only on a change.
    void registerBuckets(const QList<QuotaSnapshot>& snapshots);
    // Moves one limit by `offset` among `among` (the rows shown for one tool);
    // every other limit keeps its slot in bucketOrder.
    void moveBucket(const QString& bucketID, int offset, const QStringList& among);

  signals:
    void bucketOrderChanged();
    void hiddenBucketIDsChanged();
    void toolOrderChanged();
    void hiddenToolIDsChanged();
    void scaleChanged();
    void opacityChanged();
    void showsResetCreditsChanged();
    void usageAlertIntervalPercentChanged();
    void magnetEnabledChanged();
    // positions or lastDisplayKey
    void positionsChanged();
    // Any change to the record.
    void changed();
    // saveFailure() changed: saving failed, failed for another reason, or works again.
    void saveFailureChanged();

  private:
    void save();
    void emitChangesSince(const Payload& before);

    std::shared_ptr<QSettings> m_defaults;
    Payload m_payload;
    // The record as this object last read it from the defaults or wrote it there.
    QVariant m_stored;
    // The settings as they were then.
    Payload m_synced;
    std::optional<QString> m_saveFailure;
};

} // namespace tallix
