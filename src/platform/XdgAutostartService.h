#pragma once
// Open at login through an XDG autostart entry that starts Tallix with
// "--background", in $XDG_CONFIG_HOME/autostart (~/.config/autostart).
#include <functional>

#include "platform/LaunchAtLoginServicing.h"

namespace tallix {

class XdgAutostartService : public LaunchAtLoginServicing {
  public:
    XdgAutostartService();

    // The XDG config folder; the live one honours XDG_CONFIG_HOME.
    std::function<QString()> configDirectory;
    // The program the entry starts.
    std::function<QString()> executablePath;

    QString entryPath() const;
    // The lock every write of the entry holds, in Tallix's own settings folder: the autostart
    // folder is everyone's.
    QString lockPath() const;

    // Enabled while our entry exists and the desktop has not switched it off. The first look of
    // a run removes what writes of the entry cut short left beside it.
    LaunchAtLoginStatus status() const override;
    void registerApp() override;
    void unregisterApp() override;

    // The Exec line for a program path, quoted for the desktop-entry format.
    static QString execLine(const QString& program);
    static QByteArray entryContents(const QString& program);
};

} // namespace tallix
