#pragma once
// The root settings page: open at login, usage alerts and the links to the AI Tools and sync
// pages; the rail's opacity, scale, reset credits and magnet; the workspace actions; the
// feedback link, software updates, the web page, What's New and Quit. Each control writes
// straight into its store. Every time the page is shown it checks for updates.
#include "ui/settings/SettingsPage.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QSlider;

namespace tallix {

class PageLinkButton;
class SettingsSaveNotice;
class SoftwareUpdateRow;

class GeneralSettingsPage : public SettingsPage {
    Q_OBJECT
  public:
    // Sliders hold the value in thousandths.
    static constexpr int sliderScale = 1000;

    explicit GeneralSettingsPage(HUDSettingsView* view, QWidget* parent = nullptr);

    void reload() override;

    QCheckBox* launchAtLoginToggle() const { return m_launchAtLogin; }
    QLabel* loginMessage() const { return m_loginMessage; }
    QComboBox* alertIntervalPicker() const { return m_alertInterval; }
    QSlider* opacitySlider() const { return m_opacity; }
    QLabel* opacityText() const { return m_opacityText; }
    QSlider* scaleSlider() const { return m_scale; }
    QLabel* scaleText() const { return m_scaleText; }
    QCheckBox* resetCreditsToggle() const { return m_resetCredits; }
    QCheckBox* magnetToggle() const { return m_magnet; }
    SoftwareUpdateRow* updateRow() const { return m_updateRow; }
    SettingsSaveNotice* saveNotice() const { return m_saveNotice; }

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    void pressUpdateButton();

    QCheckBox* m_launchAtLogin = nullptr;
    QLabel* m_loginMessage = nullptr;
    QComboBox* m_alertInterval = nullptr;
    QSlider* m_opacity = nullptr;
    QLabel* m_opacityText = nullptr;
    QSlider* m_scale = nullptr;
    QLabel* m_scaleText = nullptr;
    QCheckBox* m_resetCredits = nullptr;
    QCheckBox* m_magnet = nullptr;
    SoftwareUpdateRow* m_updateRow = nullptr;
    SettingsSaveNotice* m_saveNotice = nullptr;
};

} // namespace tallix
