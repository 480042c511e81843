#include "core/settingspages/SettingsWindowHeight.h"

#include <algorithm>
#include <cmath>

namespace tallix {

SettingsWindowHeight::SettingsWindowHeight(std::optional<double> visibleScreenHeight)
    : m_visibleScreenHeight(visibleScreenHeight.value_or(fallbackScreenHeight)) {}

bool SettingsWindowHeight::observePageHeight(double measured) {
    if (!(measured > 0))
        return false;
    if (!(measured > m_pageHeight || m_pageHeight - measured > keptShrink))
        return false;
    const int before = height();
    m_pageHeight = measured;
    return height() != before;
}

bool SettingsWindowHeight::setVisibleScreenHeight(double height) {
    const int before = this->height();
    m_visibleScreenHeight = height;
    return this->height() != before;
}

int SettingsWindowHeight::height() const {
    const double page = std::max(std::ceil(m_pageHeight), minimumHeight);
    const double bound = std::max(m_visibleScreenHeight - screenMargin, minimumHeight);
    return static_cast<int>(std::min(page, bound));
}

} // namespace tallix
