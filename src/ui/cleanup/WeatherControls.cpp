#include "ui/cleanup/WeatherControls.h"
#include "core/cleanup/WeatherChoices.h"
#include "ui/cleanup/CleanupKit.h"
#include "ui/drawing/SystemColors.h"
#include "ui/drawing/TextStyle.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include <algorithm>

namespace tallix {

WeatherControls::WeatherControls(CruiseWeatherSetting* setting, AppearanceSource* appearance, QWidget* parent)
    : QWidget(parent), m_setting(setting),
      m_appearance(appearance ? appearance : AppearanceSource::shared()) {
    using CleanupKit::Tint;
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    auto* title =
        CleanupKit::text(QStringLiteral("Weather"), TextStyle::body(), Tint::secondary, m_appearance, 1);
    row->addWidget(title);
    m_picker = new QComboBox;
    m_picker->setObjectName(QStringLiteral("weatherPicker"));
    m_picker->setAccessibleName(QStringLiteral("Weather"));
    m_picker->setToolTip(WeatherChoices::help);
    const QColor symbol = SystemColors::primary(m_appearance->colorScheme());
    for (const WeatherChoices::Choice& choice : WeatherChoices::all())
        m_picker->addItem(CleanupKit::symbol(choice.symbol, symbol), choice.title,
                          CruiseWeatherCoding::rawValue(choice.weather));
    // The design's widths, or what the longest choice needs at a larger desktop font.
    m_picker->setFixedWidth(std::max(140, m_picker->sizeHint().width()));
    setFixedWidth(std::max(230, title->sizeHint().width() + row->spacing() + m_picker->width()));
    connect(m_picker, &QComboBox::activated, this, [this](int index) {
        const std::optional<CruiseWeather> chosen =
            CruiseWeatherCoding::fromRawValue(m_picker->itemData(index).toString());
        if (chosen && m_setting)
            m_setting->setWeather(*chosen);
    });
    row->addWidget(m_picker);
    row->addStretch(1);
    column->addLayout(row);
    m_caption = CleanupKit::text(QString(), TextStyle::caption(), Tint::secondary, m_appearance, 0);
    m_caption->setObjectName(QStringLiteral("weatherCaption"));
    column->addWidget(m_caption);
    if (m_setting)
        connect(m_setting, &CruiseWeatherSetting::changed, this, &WeatherControls::refresh);
    refresh();
}

void WeatherControls::setAutomaticStatus(const QString& status) {
    if (status == m_status)
        return;
    m_status = status;
    refresh();
}

void WeatherControls::refresh() {
    const QString stored = m_setting ? m_setting->rawValue() : QStringLiteral("automatic");
    const CruiseWeather weather = m_setting ? m_setting->weather() : CruiseWeather::automatic;
    m_picker->setCurrentIndex(std::max(0, m_picker->findData(CruiseWeatherCoding::rawValue(weather))));
    CleanupKit::setText(m_caption, WeatherChoices::caption(stored, m_status));
}

QString WeatherControls::caption() const {
    return m_caption->text();
}

} // namespace tallix
