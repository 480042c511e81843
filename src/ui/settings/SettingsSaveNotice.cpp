#include "ui/settings/SettingsSaveNotice.h"

#include "core/settings/HUDSettings.h"
#include "ui/settings/SettingsStyle.h"

namespace tallix {

SettingsSaveNotice::SettingsSaveNotice(HUDSettings* settings, QWidget* shownWith, QWidget* parent)
    : QLabel(parent), m_settings(settings), m_shownWith(shownWith ? shownWith : this) {
    setTextFormat(Qt::PlainText);
    setFont(SettingsStyle::font(SettingsStyle::Size::caption));
    setWordWrap(true);
    SettingsStyle::tint(this, SettingsStyle::Tint::red);
    m_shownWith->setVisible(false);
    if (!settings)
        return;
    connect(settings, &HUDSettings::saveFailureChanged, this, [this] {
        // Another failure's reason replaces the one on show; a save that works ends it.
        if (m_settings && (!m_settings->saveFailure() || !m_shownWith->isHidden()))
            say(m_settings->saveFailure());
    });
}

void SettingsSaveNotice::afterChange() {
    if (m_settings)
        say(m_settings->saveFailure());
}

void SettingsSaveNotice::say(const std::optional<QString>& failure) {
    setText(failure.value_or(QString()));
    if (m_shownWith)
        m_shownWith->setVisible(failure.has_value());
}

} // namespace tallix
