#pragma once
// The desktop's appearance as every view reads it: light or dark, and whether motion and
// transparency should be reduced. This base class holds the values and changes only when
// told to (tests set them by hand); PortalAppearanceSource follows the desktop's settings.
// Main thread only.
#include <QObject>

namespace tallix {

enum class ColorScheme { light, dark };

class AppearanceSource : public QObject {
    Q_OBJECT
  public:
    explicit AppearanceSource(QObject* parent = nullptr) : QObject(parent) {}

    ColorScheme colorScheme() const { return m_colorScheme; }
    // Animations draw one still frame instead of running.
    bool reduceMotion() const { return m_reduceMotion; }
    // Translucent materials become faint solid tints.
    bool reduceTransparency() const { return m_reduceTransparency; }

    // Each emits changed() when the value differs.
    void setColorScheme(ColorScheme scheme);
    void setReduceMotion(bool on);
    void setReduceTransparency(bool on);

    // The process-wide source views use when none is handed to them: the one installed by
    // the application, else a plain light one with motion on.
    static AppearanceSource* shared();
    // Not owned; must outlive the views that read it. Null restores the plain default.
    static void setShared(AppearanceSource* source);

  signals:
    void changed();

  private:
    ColorScheme m_colorScheme = ColorScheme::light;
    bool m_reduceMotion = false;
    bool m_reduceTransparency = false;
};

} // namespace tallix
