#pragma once
// The status block of the remote tool list: a line, a spinner with a line, or a panel that
// explains a lost connection (with Reconnect) or a failed list (with Retry).
#include "core/settingspages/AIToolsPageModel.h"

#include <QWidget>

#include <functional>
#include <memory>

class QLabel;
class QPushButton;

namespace tallix {

class AppearanceSource;
class Clock;
class ProgressSpinner;
class SymbolView;

class RemoteToolsStatusView : public QWidget {
    Q_OBJECT
  public:
    struct Buttons {
        bool isRetrying = false;
        bool canRetry = true;
        bool isReconnecting = false;
        bool canReconnect = false;
    };

    RemoteToolsStatusView(std::function<void()> retry, std::function<void()> reconnect,
                          AppearanceSource* appearance, std::shared_ptr<Clock> clock,
                          QWidget* parent = nullptr);

    void display(const RemoteToolsStatusBlock& block, const Buttons& buttons);

    // The texts on show, top to bottom.
    QStringList texts() const;
    QPushButton* retryButton() const { return m_retry; }
    QPushButton* reconnectButton() const { return m_reconnect; }
    ProgressSpinner* spinner() const { return m_spinner; }

  private:
    QWidget* m_line = nullptr;
    ProgressSpinner* m_spinner = nullptr;
    QLabel* m_lineText = nullptr;
    QWidget* m_panel = nullptr;
    QLabel* m_title = nullptr;
    QLabel* m_text = nullptr;
    QLabel* m_note = nullptr;
    QPushButton* m_retry = nullptr;
    QPushButton* m_reconnect = nullptr;
};

} // namespace tallix
