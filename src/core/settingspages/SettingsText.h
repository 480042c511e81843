#pragma once
// The texts and switch states of the settings pages that follow from one value each: page
// titles, the read-outs of the display sliders, the update row, the relay's status and its
// pairing codes.
#include "core/relay/RelaySyncController.h"
#include "core/settings/SettingsNavigation.h"
#include "core/update/UpdateStatus.h"

#include <QDateTime>
#include <QString>
#include <QUrl>

#include <optional>

class QSettings;

namespace tallix::SettingsText {

// "AI Tools", "Connect AI Tool", "iPhone & Apple Watch Sync", "Send Feedback".
QString pageTitle(SettingsDestination destination);

// The opacity in whole percent, halves rounded away from zero: 0.125 reads "13%".
QString opacityText(double opacity);
// One decimal and the multiplication sign: "1.0×".
QString scaleText(double scale);

// The update button starts a check or an install (available, failed, idle, up to date).
bool isUpdateButtonEnabled(const UpdateStatus& status);
// A check, a download or a preparation is running.
bool isUpdateInProgress(const UpdateStatus& status);
// What the update button says to accessibility.
QString updateAccessibilityValue(const UpdateStatus& status);

// The product's web page.
QUrl websiteURL();

// The relay link exists while the defaults hold a text under the channel key (an empty text
// counts), whatever the relay's status says.
bool isLinked(const QSettings& defaults);
// The "Status" row of the sync page.
QString relayStatusText(const RelaySyncController::Status& status);
// A pairing code is shown while it is a well-formed code that has not expired.
bool showsPairingCode(const std::optional<QString>& code, const std::optional<QDateTime>& expiresAt,
                      const QDateTime& now);
// A time of day in the locale's short style (hours and minutes), in local time.
QString shortTime(const QDateTime& time);

} // namespace tallix::SettingsText
