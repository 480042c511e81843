#pragma once
// The desktop's colour scheme and reduced-motion setting, read from the XDG desktop portal's
// settings and followed through its change signal. Where the portal says nothing, the colour
// scheme comes from the platform palette's window lightness, and motion from our own
// fallback (on unless set otherwise).
#include "core/appearance/AppearanceSource.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QPalette>
#include <QSet>
#include <QString>
#include <functional>
#include <optional>

namespace tallix {

class PortalAppearanceSource : public AppearanceSource {
    Q_OBJECT
  public:
    explicit PortalAppearanceSource(QDBusConnection bus = QDBusConnection::sessionBus(),
                                    QObject* parent = nullptr);

    // Asks the portal for its current values; answers arrive later (or never, without a portal).
    void start();

    // Reduce Motion when no desktop setting can be read.
    void setFallbackReduceMotion(bool on);
    // The palette the platform gives, which decides the scheme where the portal says nothing;
    // none: the application palette. A palette Tallix puts in place for its scheme must not
    // count, or the scheme would hold itself.
    void setPlatformPalette(std::function<QPalette()> palette);

    // A value the portal reported (from a read or a change signal), by namespace and key.
    void applySetting(const QString& settingNamespace, const QString& key, const QVariant& value);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private slots:
    void onSettingChanged(const QDBusMessage& message);

  private:
    void recompute();
    bool platformIsDark() const;

    QDBusConnection m_bus;
    bool m_fallbackReduceMotion = false;
    std::function<QPalette()> m_platformPalette;
    // Keys that changed after the initial read was sent: its older answer must not undo them.
    QSet<QString> m_changedSinceRead;
    bool m_readPending = false;
    std::optional<uint> m_colorSchemePreference;   // 0 none, 1 dark, 2 light
    std::optional<uint> m_reducedMotionPreference; // 0 none, 1 reduce
    std::optional<bool> m_gnomeAnimations;
    std::optional<double> m_kdeAnimationFactor;
};

} // namespace tallix
