#pragma once
// What the rail shows while it connects: a spinner on a faint accent circle, the title, and
// the footer, always shown.
#include "core/appearance/AppearanceSource.h"
#include "core/async/Clock.h"

#include <QWidget>

namespace tallix {

class ProgressSpinner;
class RailFooter;

class RailStatusView : public QWidget {
    Q_OBJECT
  public:
    RailStatusView(QString title, RailFooter* footer, AppearanceSource* appearance,
                   std::shared_ptr<Clock> clock, QWidget* parent = nullptr);

    const QString& title() const { return m_title; }
    RailFooter* footer() const { return m_footer; }
    ProgressSpinner* spinner() const { return m_spinner; }

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    QRectF circleRect() const;
    QRectF titleRect() const;

    QString m_title;
    RailFooter* m_footer;
    AppearanceSource* m_appearance;
    ProgressSpinner* m_spinner;
};

} // namespace tallix
