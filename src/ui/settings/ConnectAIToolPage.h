#pragma once
// The Connect AI Tool page: hands out a one-time code for pairing an AI tool on another
// machine, copies the connection instructions with that code to the clipboard, and lists the
// paired tools with Revoke. A code is taken off the page when it expires; each time the page
// is shown it asks the relay for the paired tools again.
#include "ui/settings/SettingsPage.h"

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace tallix {

class ClockTimer;
class ProgressSpinner;
class RemoteToolsStatusView;

class ConnectAIToolPage : public SettingsPage {
    Q_OBJECT
  public:
    explicit ConnectAIToolPage(HUDSettingsView* view, QWidget* parent = nullptr);
    ~ConnectAIToolPage() override;

    void reload() override;

    // Puts the instructions with the code on show on the clipboard; copied only when the
    // clipboard then reads back the same text.
    void copyInstructions();

    QLabel* macName() const { return m_macName; }
    QWidget* codeBlock() const { return m_codeBlock; }
    QLabel* pairingCode() const { return m_code; }
    QLabel* pairingExpiry() const { return m_expiry; }
    QPushButton* copyButton() const { return m_copy; }
    QPushButton* newCodeButton() const { return m_newCode; }
    QPushButton* createButton() const { return m_create; }
    QLabel* actionFailure() const { return m_failure; }
    SettingsSection* pairedSection() const { return m_pairedSection; }
    RemoteToolsStatusView* statusView() const { return m_status; }
    QStringList toolNames() const;
    QList<QPushButton*> revokeButtons() const;

  protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

  private:
    void createCode();

    QLabel* m_macName = nullptr;
    QWidget* m_codeBlock = nullptr;
    QLabel* m_code = nullptr;
    QLabel* m_expiry = nullptr;
    QPushButton* m_copy = nullptr;
    QPushButton* m_newCode = nullptr;
    QWidget* m_createRow = nullptr;
    ProgressSpinner* m_createSpinner = nullptr;
    QPushButton* m_create = nullptr;
    QLabel* m_failure = nullptr;
    SettingsSection* m_pairedSection = nullptr;
    RemoteToolsStatusView* m_status = nullptr;
    QWidget* m_toolsBox = nullptr;
    QVBoxLayout* m_tools = nullptr;
    std::unique_ptr<ClockTimer> m_expiryTimer;
    QDateTime m_expiryTimerAt;
};

} // namespace tallix
