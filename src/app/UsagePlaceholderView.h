#pragma once
// Plain text rows of the current limits, shown in the HUD panel until the rail view exists.
#include "app/PanelRootContent.h"

#include <QWidget>

class QLabel;

namespace tallix {

class UsagePlaceholderView : public QWidget {
    Q_OBJECT
  public:
    explicit UsagePlaceholderView(HUDRootContext context, QWidget* parent = nullptr);

    QString text() const;

  private:
    void showState();

    HUDRootContext m_context;
    QLabel* m_label;
    QSizeF m_requestedSize;
};

} // namespace tallix
