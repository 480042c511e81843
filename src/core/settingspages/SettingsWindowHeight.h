#pragma once
// The height of the settings window: it follows the measured height of the page on show,
// growing at once for a taller page but keeping its height for a page at most 16 points
// shorter (so moving between pages does not make the window twitch), and stays between 300
// points and the visible height of its screen less 96.
#include <optional>

namespace tallix {

class SettingsWindowHeight {
  public:
    static constexpr int width = 520;
    static constexpr double initialPageHeight = 760;
    static constexpr double fallbackScreenHeight = 900;
    static constexpr double minimumHeight = 300;
    static constexpr double screenMargin = 96;
    static constexpr double keptShrink = 16;

    // The screen's visible height, or none without a screen (then 900 until one reports).
    explicit SettingsWindowHeight(std::optional<double> visibleScreenHeight = std::nullopt);

    // A new measurement of the page; true when the window height it asks for changed.
    bool observePageHeight(double measured);
    // The visible height of the screen the window is on.
    bool setVisibleScreenHeight(double height);

    double pageHeight() const { return m_pageHeight; }
    double visibleScreenHeight() const { return m_visibleScreenHeight; }
    int height() const;

  private:
    double m_pageHeight = initialPageHeight;
    double m_visibleScreenHeight;
};

} // namespace tallix
