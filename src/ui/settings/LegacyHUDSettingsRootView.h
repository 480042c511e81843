#pragma once
// The one-page settings shown beside the simple rail when the desktop draws no translucent
// windows: the rail's opacity and scale, reset credits, open at login, iPhone sync, software
// update, a feedback form, each limit's visibility, a usage refresh and Quit. Every control
// writes straight into its store; the page's own state is the feedback form.
#include "ui/settings/SettingsContext.h"

#include <QHash>
#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>

class QCheckBox;
class QLabel;
#include <QMessageBox>
class QPlainTextEdit;
class QPushButton;
class QSlider;
class QVBoxLayout;

namespace tallix {

class PhonePairingWatch;
class SettingsSaveNotice;

class LegacyHUDSettingsRootView : public QWidget {
    Q_OBJECT
  public:
    static constexpr QSize frameSize{520, 580};

    explicit LegacyHUDSettingsRootView(SettingsContext context, QWidget* parent = nullptr);
    ~LegacyHUDSettingsRootView() override;

    void reload();
    void submitFeedback();

    QSlider* opacitySlider() const { return m_opacity; }
    QSlider* scaleSlider() const { return m_scale; }
    QCheckBox* resetCreditsToggle() const { return m_resetCredits; }
    QCheckBox* launchAtLoginToggle() const { return m_launchAtLogin; }
    QLabel* syncExplanation() const { return m_notConnected; }
    QLabel* connectedAs() const { return m_connectedAs; }
    QLabel* pairingCode() const { return m_code; }
    QLabel* pairingExpiry() const { return m_expiry; }
    QPushButton* createConnectionButton() const { return m_createConnection; }
    QPushButton* addIPhoneButton() const { return m_addIPhone; }
    QPushButton* disconnectButton() const { return m_disconnect; }
    QStringList deviceNames() const;
    QLabel* versionLabel() const { return m_version; }
    QLabel* updateStatusLabel() const { return m_updateStatus; }
    QPushButton* updateButton() const { return m_update; }
    QPlainTextEdit* feedbackEditor() const { return m_editor; }
    QLabel* feedbackStatus() const { return m_feedbackStatus; }
    QPushButton* sendButton() const { return m_send; }
    QList<QCheckBox*> limitToggles() const;
    QLabel* noLimitsText() const { return m_noLimits; }
    QMessageBox* disconnectDialog() const { return m_disconnectDialog; }
    SettingsSaveNotice* saveNotice() const { return m_saveNotice; }

  protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

  private:
    void scheduleReload();
    void askToDisconnect();
    void reloadDevices(const QDateTime& now);
    void reloadLimits();
    static QCoro::Task<void>
    sendFeedback(QPointer<LegacyHUDSettingsRootView> self,
                 std::function<QCoro::Task<FeedbackReceipt>(FeedbackSubmission)> submit,
                 FeedbackSubmission message);

    SettingsContext m_context;
    bool m_reloadScheduled = false;
    bool m_isSendingFeedback = false;
    std::optional<QString> m_feedbackStatusMessage;

    QSlider* m_opacity = nullptr;
    QSlider* m_scale = nullptr;
    QCheckBox* m_resetCredits = nullptr;
    QCheckBox* m_launchAtLogin = nullptr;
    QWidget* m_connected = nullptr;
    QLabel* m_connectedAs = nullptr;
    QWidget* m_codeBlock = nullptr;
    QLabel* m_code = nullptr;
    QLabel* m_expiry = nullptr;
    QPushButton* m_addIPhone = nullptr;
    QVBoxLayout* m_devices = nullptr;
    QPushButton* m_disconnect = nullptr;
    QWidget* m_disconnected = nullptr;
    QLabel* m_notConnected = nullptr;
    QPushButton* m_createConnection = nullptr;
    QLabel* m_version = nullptr;
    QLabel* m_updateStatus = nullptr;
    QPushButton* m_update = nullptr;
    QPlainTextEdit* m_editor = nullptr;
    QLabel* m_feedbackStatus = nullptr;
    QPushButton* m_send = nullptr;
    QVBoxLayout* m_limits = nullptr;
    QHash<QString, QCheckBox*> m_limitToggles;
    QLabel* m_noLimits = nullptr;
    QPointer<QMessageBox> m_disconnectDialog;
    PhonePairingWatch* m_watch = nullptr;
    SettingsSaveNotice* m_saveNotice = nullptr;
};

} // namespace tallix
