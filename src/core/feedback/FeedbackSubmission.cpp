#include "core/feedback/FeedbackSubmission.h"

#include "core/relay/RelayDate.h"
#include "core/relay/RelayText.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace tallix {

FeedbackSubmission FeedbackSubmission::make(const FeedbackDraft& draft, const QDateTime& submittedAt,
                                            const FeedbackEnvironment& environment) {
    FeedbackSubmission submission;
    // QString::trimmed removes every Unicode space and line break at both ends.
    submission.content = RelayText::prefix(draft.content.trimmed(), maximumContentLength);
    submission.platform = QStringLiteral("Linux");
    submission.systemVersion = environment.systemVersion;
    submission.architecture = environment.architecture;
    submission.locale = environment.locale;
    submission.language = environment.preferredLanguages.value(0, QStringLiteral("unknown"));
    submission.appVersion = environment.appVersion;
    submission.appBuild = environment.appBuild;
    submission.appBundleIdentifier = environment.appBundleIdentifier;
    submission.submittedAt = submittedAt;
    return submission;
}

QByteArray FeedbackSubmission::encoded() const {
    const QJsonObject object{
        {QStringLiteral("schemaVersion"), schemaVersion},
        {QStringLiteral("content"), content},
        {QStringLiteral("platform"), platform},
        {QStringLiteral("systemVersion"), systemVersion},
        {QStringLiteral("architecture"), architecture},
        {QStringLiteral("locale"), locale},
        {QStringLiteral("language"), language},
        {QStringLiteral("appVersion"), appVersion},
        {QStringLiteral("appBuild"), appBuild},
        {QStringLiteral("appBundleIdentifier"), appBundleIdentifier},
        {QStringLiteral("submittedAt"), RelayDate::format(submittedAt)},
    };
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

} // namespace tallix
