#include "core/update/ReleaseNotes.h"

#include "core/json/JSONWholeNumber.h"
#include "core/update/UpdateError.h"
#include "core/update/UpdateText.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>

namespace tallix {

namespace {

// Not blank and at most `limit` characters, counted before trimming.
bool isShortText(const QString& text, qsizetype limit) {
    return !UpdateText::isBlank(text) && UpdateText::characterCount(text) <= limit;
}

std::optional<ReleaseHighlight> highlightFromJSON(const QJsonValue& value) {
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject object = value.toObject();
    const QJsonValue title = object.value(QStringLiteral("title"));
    const QJsonValue detail = object.value(QStringLiteral("detail"));
    const QJsonValue systemImage = object.value(QStringLiteral("systemImage"));
    if (!title.isString() || !detail.isString() || !systemImage.isString())
        return std::nullopt;
    return ReleaseHighlight{title.toString(), detail.toString(), systemImage.toString()};
}

} // namespace

void ReleaseNotes::validate() const {
    const auto fail = [] { throw UpdateError(UpdateError::Case::invalidManifest); };
    if (!isShortText(headline, 100) || !isShortText(summary, 300) || highlights.size() > 8)
        fail();
    for (const ReleaseHighlight& highlight : highlights) {
        if (!isShortText(highlight.title, 100) || !isShortText(highlight.detail, 300) ||
            highlight.systemImage.isEmpty() || UpdateText::characterCount(highlight.systemImage) > 80)
            fail();
    }
}

std::optional<ReleaseNotes> ReleaseNotes::fromJSON(const QJsonObject& object) {
    const QJsonValue headline = object.value(QStringLiteral("headline"));
    const QJsonValue summary = object.value(QStringLiteral("summary"));
    const QJsonValue highlights = object.value(QStringLiteral("highlights"));
    if (!headline.isString() || !summary.isString() || !highlights.isArray())
        return std::nullopt;
    ReleaseNotes notes{headline.toString(), summary.toString(), {}};
    const QJsonArray array = highlights.toArray();
    notes.highlights.reserve(array.size());
    for (const QJsonValue& element : array) {
        std::optional<ReleaseHighlight> highlight = highlightFromJSON(element);
        if (!highlight)
            return std::nullopt;
        notes.highlights.append(std::move(*highlight));
    }
    return notes;
}

QJsonObject ReleaseNotes::toJSON() const {
    QJsonArray array;
    for (const ReleaseHighlight& highlight : highlights)
        array.append(QJsonObject{{QStringLiteral("title"), highlight.title},
                                 {QStringLiteral("detail"), highlight.detail},
                                 {QStringLiteral("systemImage"), highlight.systemImage}});
    return QJsonObject{{QStringLiteral("headline"), headline},
                       {QStringLiteral("summary"), summary},
                       {QStringLiteral("highlights"), array}};
}

std::optional<ReleaseNotesDocument> ReleaseNotesDocument::decode(const QByteArray& json) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();
    const QJsonValue version = object.value(QStringLiteral("version"));
    const std::optional<qint64> build = jsonWholeNumber(object.value(QStringLiteral("build")));
    const QJsonValue notes = object.value(QStringLiteral("releaseNotes"));
    if (!version.isString() || !build || !notes.isObject())
        return std::nullopt;
    std::optional<ReleaseNotes> releaseNotes = ReleaseNotes::fromJSON(notes.toObject());
    if (!releaseNotes)
        return std::nullopt;
    return ReleaseNotesDocument{version.toString(), *build, std::move(*releaseNotes)};
}

} // namespace tallix
