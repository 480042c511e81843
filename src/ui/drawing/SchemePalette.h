#pragma once
// Keeps the application palette in agreement with the colour scheme Tallix draws with. Qt's
// palette comes from the platform, which may not follow the desktop's preference (Qt 6.4 does
// not follow the portal at all): views would draw the dark scheme's texts on a light palette,
// or the reverse. While the scheme and the platform's palette disagree, the application gets
// the palette of the scheme; once they agree again, the platform's palette comes back.
// Main thread only; one per application.
#include "core/appearance/AppearanceSource.h"

#include <QObject>
#include <QPalette>
#include <QPointer>

namespace tallix {

class SchemePalette : public QObject {
    Q_OBJECT
  public:
    // Judges at once, and again at every change of the scheme or of the platform's palette.
    explicit SchemePalette(AppearanceSource* appearance, QObject* parent = nullptr);
    // Gives the platform's palette back.
    ~SchemePalette() override;

    // The palette views are drawn on in the scheme: every role of every colour group.
    static QPalette palette(ColorScheme scheme);
    // The scheme a palette reads as, by its window's lightness.
    static ColorScheme schemeOf(const QPalette& palette);

    // What the platform gives the application, ours aside: the application palette, or while
    // ours is in place, the one it replaced.
    QPalette platformPalette() const;
    // Our palette is the application's.
    bool isApplied() const { return m_applied; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void judge();
    // One round of a judgement: true when the application palette agrees with the scheme as
    // it reads now, else puts one in place and leaves the scheme to be read again.
    bool settle();
    void setApplicationPalette(const QPalette& palette);

    QPointer<AppearanceSource> m_appearance;
    bool m_applied = false;
    // Set while we change the application palette: that change is no news of the platform's.
    bool m_setting = false;
    bool m_judging = false;
    // Valid while applied.
    QPalette m_platform;
    ColorScheme m_appliedScheme = ColorScheme::light;
};

} // namespace tallix
