#pragma once
// The update reminder at the foot of the main window's sidebar: one clickable row with the
// update status (title, detail, and a progress, download or check symbol) that opens the
// settings and, when that makes sense, starts a check on the way. It follows the update
// controller live.
#include "core/update/UpdateStatus.h"

#include <QAbstractButton>
#include <QPointer>

#include <functional>

class QLabel;

namespace tallix {

class ProgressSpinner;
class SymbolView;
class UpdateController;

class SidebarUpdateReminderView : public QAbstractButton {
    Q_OBJECT
  public:
    static constexpr int rowHeight = 64;

    // openSettings: the main window shows its settings.
    SidebarUpdateReminderView(UpdateController* updateController, std::function<void()> openSettings,
                              QWidget* parent = nullptr);

    // What the row shows; the controller's state, or this for the row's own checks.
    void display(const UpdateStatus& status, const QString& currentVersionText);

    QLabel* titleLabel() const { return m_title; }
    QLabel* detailLabel() const { return m_detail; }
    SymbolView* symbol() const { return m_symbol; }
    ProgressSpinner* spinner() const { return m_spinner; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    void activate();

    QPointer<UpdateController> m_controller;
    std::function<void()> m_openSettings;
    UpdateStatus m_status;
    QLabel* m_title = nullptr;
    QLabel* m_detail = nullptr;
    SymbolView* m_symbol = nullptr;
    ProgressSpinner* m_spinner = nullptr;
};

} // namespace tallix
