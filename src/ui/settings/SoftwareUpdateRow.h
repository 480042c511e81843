#pragma once
// The software update row of the settings: the running version on the leading side; the
// update status line and the one update button, with a red dot while an update can be
// installed, on the trailing side. It draws the status it is given and calls its action.
#include "core/update/UpdateStatus.h"

#include <QWidget>

#include <functional>
#include <memory>

class QLabel;
class QPushButton;

namespace tallix {

class AppearanceSource;
class Clock;
class ProgressSpinner;

class SoftwareUpdateRow : public QWidget {
    Q_OBJECT
  public:
    // primary: install when an update can be installed, else check.
    SoftwareUpdateRow(std::function<void()> primary, AppearanceSource* appearance,
                      std::shared_ptr<Clock> clock, QWidget* parent = nullptr);

    void display(const UpdateStatus& status, const QString& currentVersionText);

    QLabel* versionLabel() const { return m_version; }
    QLabel* statusLabel() const { return m_status; }
    QPushButton* button() const { return m_button; }
    ProgressSpinner* spinner() const { return m_spinner; }
    QWidget* dot() const { return m_dot; }

  private:
    std::function<void()> m_primary;
    QLabel* m_version = nullptr;
    QLabel* m_status = nullptr;
    ProgressSpinner* m_spinner = nullptr;
    QPushButton* m_button = nullptr;
    QWidget* m_dot = nullptr;
};

} // namespace tallix
