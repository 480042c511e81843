#pragma once
// The red line a settings page shows when a change the user made there could not be saved
// (HUDSettings::saveFailure): said once, whatever the number of changes that fail, and gone
// once a save works again, as that save writes every change kept in memory meanwhile.
#include <QLabel>
#include <QPointer>

#include <optional>

namespace tallix {

class HUDSettings;

class SettingsSaveNotice : public QLabel {
    Q_OBJECT
  public:
    // shownWith: the row or section shown and hidden with the line; none: the line alone.
    explicit SettingsSaveNotice(HUDSettings* settings, QWidget* shownWith = nullptr,
                                QWidget* parent = nullptr);

    // Right after the page changed a setting: says why it could not be saved, if it could not.
    void afterChange();

  private:
    void say(const std::optional<QString>& failure);

    QPointer<HUDSettings> m_settings;
    QPointer<QWidget> m_shownWith;
};

} // namespace tallix
