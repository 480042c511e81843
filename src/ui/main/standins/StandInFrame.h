#pragma once
// Stand-in for a view not built yet (the ocean, the paperweight buttons, the resources
// widgets): an empty frame with its name, at the place and size the page gives it.
#include <QFrame>
#include <QString>

class QLabel;

namespace tallix {

class StandInFrame : public QFrame {
    Q_OBJECT
  public:
    explicit StandInFrame(const QString& name, int minimumHeight = 32, QWidget* parent = nullptr);

    // A line under the name (the weather caption, a heading).
    void setDetail(const QString& detail);
    QLabel* detailLabel() const { return m_detail; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QLabel* m_detail;
};

} // namespace tallix
