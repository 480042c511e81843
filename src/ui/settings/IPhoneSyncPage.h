#pragma once
// The iPhone & Apple Watch Sync page: links this computer to the relay, hands out iPhone
// pairing codes, lists and revokes the paired iPhones, and disconnects everything after the
// user confirms. The paired iPhones are read again when the page shows and every 5 seconds
// while a pairing code is on show, so a newly paired iPhone appears within seconds; a code is
// taken off the page when it expires.
#include "ui/settings/SettingsPage.h"

class QLabel;
#include <QMessageBox>
class QPushButton;
class QVBoxLayout;

namespace tallix {

class PhonePairingWatch;

class IPhoneSyncPage : public SettingsPage {
    Q_OBJECT
  public:
    explicit IPhoneSyncPage(HUDSettingsView* view, QWidget* parent = nullptr);
    ~IPhoneSyncPage() override;

    void reload() override;

    bool showsLinkedForm() const { return m_linked; }
    QLabel* notConnectedTitle() const { return m_notConnectedTitle; }
    QLabel* macName() const { return m_macName; }
    QLabel* statusText() const { return m_status; }
    QLabel* lastUpload() const { return m_lastUpload; }
    QLabel* pairingCode() const { return m_code; }
    QLabel* pairingExpiry() const { return m_expiry; }
    QPushButton* mainButton() const { return m_main; }
    QLabel* noDevicesText() const { return m_noDevices; }
    // The rows' names, in order.
    QStringList deviceNames() const;
    QList<QPushButton*> revokeButtons() const;
    QPushButton* disconnectButton() const { return m_disconnect; }
    QLabel* footer() const;
    QMessageBox* disconnectDialog() const { return m_disconnectDialog; }
    PhonePairingWatch* pairingWatch() const { return m_watch; }

  protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

  private:
    void pressMain();
    void askToDisconnect();

    bool m_linked = false;
    QWidget* m_notConnected = nullptr;
    QLabel* m_notConnectedTitle = nullptr;
    QWidget* m_linkedRows = nullptr;
    QLabel* m_macName = nullptr;
    QLabel* m_status = nullptr;
    QWidget* m_lastUploadRow = nullptr;
    QLabel* m_lastUpload = nullptr;
    QWidget* m_codeBlock = nullptr;
    QLabel* m_code = nullptr;
    QLabel* m_expiry = nullptr;
    QPushButton* m_main = nullptr;
    SettingsSection* m_devicesSection = nullptr;
    QLabel* m_noDevices = nullptr;
    QWidget* m_devicesBox = nullptr;
    QVBoxLayout* m_devices = nullptr;
    SettingsSection* m_disconnectSection = nullptr;
    QPushButton* m_disconnect = nullptr;
    QPointer<QMessageBox> m_disconnectDialog;
    PhonePairingWatch* m_watch = nullptr;
};

} // namespace tallix
