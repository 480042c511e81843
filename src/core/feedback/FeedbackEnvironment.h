#pragma once
// What a feedback message says about Tallix and the computer it runs on.
#include "core/update/ApplicationBundle.h"

#include <QString>
#include <QStringList>

namespace tallix {

struct FeedbackEnvironment {
    QString appVersion;          // the bundle's version, or "Development build"
    QString appBuild;            // the bundle's build, or "unknown"
    QString appBundleIdentifier; // the bundle's identifier, or "com.kestovar.tallix"
    QString systemVersion;       // the distribution's name and version ("Debian GNU/Linux 12 (bookworm)")
    QString architecture;        // the CPU architecture Tallix was built for ("x86_64")
    QString locale;              // "en_US"
    QStringList preferredLanguages;

    // The running Tallix on this computer, read now.
    static FeedbackEnvironment current();
    // The bundle's properties with this computer's system, architecture and languages.
    static FeedbackEnvironment of(const ApplicationBundle& bundle);

    // The bundle's version text and build text, read on every call (an empty text stays empty).
    static QString appVersionOf(const ApplicationBundle& bundle);
    static QString appBuildOf(const ApplicationBundle& bundle);
};

} // namespace tallix
