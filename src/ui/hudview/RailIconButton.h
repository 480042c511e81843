#pragma once
// A plain button of the rail showing one symbol in an 18 × 18 frame whose whole area takes
// clicks; a spinner in place of the symbol while busy, and an optional red dot at its
// top-right corner. Its texts are plain; it paints at the opacity of the view holding it.
#include "core/appearance/AppearanceSource.h"
#include "core/async/Clock.h"

#include <QAbstractButton>

namespace tallix {

class ProgressSpinner;

class RailIconButton : public QAbstractButton {
    Q_OBJECT
  public:
    static constexpr int side = 18;

    RailIconButton(QString symbol, AppearanceSource* appearance, std::shared_ptr<Clock> clock,
                   QWidget* parent = nullptr);

    const QString& symbol() const { return m_symbol; }
    void setBusy(bool busy);
    bool isBusy() const { return m_busy; }
    void setShowsDot(bool shows);
    bool showsDot() const { return m_showsDot; }
    void setPaintOpacity(double opacity);

    // Tooltip text shown as is (empty: none).
    void setHelp(const QString& text);
    QString help() const { return m_help; }
    void setAccessibleValue(const QString& value);
    QString accessibleValue() const { return m_accessibleValue; }

    QSize sizeHint() const override { return QSize(side, side); }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QString m_symbol;
    AppearanceSource* m_appearance;
    ProgressSpinner* m_spinner;
    QString m_help;
    QString m_accessibleValue;
    bool m_busy = false;
    bool m_showsDot = false;
    double m_opacity = 1;
};

} // namespace tallix
