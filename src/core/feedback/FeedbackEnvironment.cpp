#include "core/feedback/FeedbackEnvironment.h"

#include <QLocale>
#include <QSysInfo>

namespace tallix {

QString FeedbackEnvironment::appVersionOf(const ApplicationBundle& bundle) {
    return bundle.string(ApplicationBundle::versionKey).value_or(QStringLiteral("Development build"));
}

QString FeedbackEnvironment::appBuildOf(const ApplicationBundle& bundle) {
    return bundle.string(ApplicationBundle::buildKey).value_or(QStringLiteral("unknown"));
}

FeedbackEnvironment FeedbackEnvironment::of(const ApplicationBundle& bundle) {
    const QLocale locale = QLocale::system();
    return FeedbackEnvironment{
        appVersionOf(bundle),
        appBuildOf(bundle),
        bundle.string(ApplicationBundle::identifierKey).value_or(ApplicationBundle::bundleIdentifier),
        QSysInfo::prettyProductName(),
        QSysInfo::buildCpuArchitecture(),
        locale.name(),
        locale.uiLanguages()};
}

FeedbackEnvironment FeedbackEnvironment::current() {
    return of(ApplicationBundle::main());
}

} // namespace tallix
