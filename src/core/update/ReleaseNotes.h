#pragma once
// Release notes of one build: carried by an update manifest, and by the notes resource of the
// running build. All of them are plain text; a highlight's systemImage only names an icon.
#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

namespace tallix {

struct ReleaseHighlight {
    QString title; // also the highlight's identity in lists
    QString detail;
    QString systemImage; // a symbol name of our icon set

    friend bool operator==(const ReleaseHighlight&, const ReleaseHighlight&) = default;
};

struct ReleaseNotes {
    QString headline;
    QString summary;
    QList<ReleaseHighlight> highlights;

    // Throws UpdateError invalidManifest at the first rule broken: headline and summary not
    // blank and at most 100 and 300 characters, at most 8 highlights, each with a title (100)
    // and detail (300) that are not blank and a systemImage of 1 to 80 characters.
    void validate() const;

    // Strict: every key required, of its type; other keys are ignored.
    static std::optional<ReleaseNotes> fromJSON(const QJsonObject& object);
    QJsonObject toJSON() const;

    friend bool operator==(const ReleaseNotes&, const ReleaseNotes&) = default;
};

// The running build's own notes, shipped as the resource ReleaseNotes.json.
struct ReleaseNotesDocument {
    QString version;
    qint64 build = 0;
    ReleaseNotes releaseNotes;

    // Strict decoding of the whole resource; its notes are not validated here.
    static std::optional<ReleaseNotesDocument> decode(const QByteArray& json);

    friend bool operator==(const ReleaseNotesDocument&, const ReleaseNotesDocument&) = default;
};

} // namespace tallix
