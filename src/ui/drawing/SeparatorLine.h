#pragma once
// A one-pixel horizontal rule between sections, in the scheme's separator colour.
#include <QWidget>

namespace tallix {

class AppearanceSource;

class SeparatorLine : public QWidget {
    Q_OBJECT
  public:
    explicit SeparatorLine(AppearanceSource* appearance = nullptr, QWidget* parent = nullptr);

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    AppearanceSource* m_appearance;
};

} // namespace tallix
