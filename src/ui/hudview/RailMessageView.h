#pragma once
// What the rail shows for a state without limits: a symbol over a short title, then the
// refresh button, an orange dot, the settings button and one action. The detail is its
// tooltip and accessible value.
#include "core/appearance/AppearanceSource.h"
#include "core/async/Clock.h"

#include <QWidget>

#include <functional>

namespace tallix {

class RailIconButton;

class RailMessageView : public QWidget {
    Q_OBJECT
  public:
    struct Content {
        QString title;
        QString detail;
        QString symbol;
        QString actionTitle;
        std::function<void()> action;
    };

    RailMessageView(Content content, RailIconButton* refreshButton, RailIconButton* settingsButton,
                    AppearanceSource* appearance, std::shared_ptr<Clock> clock, QWidget* parent = nullptr);

    const Content& content() const { return m_content; }
    RailIconButton* actionButton() const { return m_actionButton; }

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    QRectF symbolRect() const;
    QRectF titleRect() const;

    Content m_content;
    AppearanceSource* m_appearance;
    RailIconButton* m_refreshButton;
    RailIconButton* m_settingsButton;
    RailIconButton* m_actionButton;
    QWidget* m_dot;
};

} // namespace tallix
