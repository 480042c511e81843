#pragma once
// The thin capsule bar of one quota window: a faint track and a fill as long as the share
// left, in the severity's colour and glow; a critical window also gets a red outline. The
// glow reaches beyond the bar, so the card that holds it draws it (paint()) with the card's
// other still parts; the widget only holds the bar's place and describes it.
#include "core/appearance/AppearanceSource.h"
#include "core/usage/QuotaSeverity.h"

#include <QWidget>

class QPainter;

namespace tallix {

class QuotaProgressBar : public QWidget {
    Q_OBJECT
  public:
    static constexpr int height = 5;

    QuotaProgressBar(double remainingPercent, QuotaSeverity severity, QWidget* parent = nullptr);

    double remainingPercent() const { return m_remainingPercent; }
    QuotaSeverity severity() const { return m_severity; }
    // remainingPercent / 100 limited to 0...1 (0 for a percent that is not a number).
    double fillFraction() const;

    static void paint(QPainter& painter, const QRectF& rect, double remainingPercent, QuotaSeverity severity,
                      ColorScheme scheme);

  private:
    double m_remainingPercent;
    QuotaSeverity m_severity;
};

} // namespace tallix
