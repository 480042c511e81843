#pragma once
// One build offered by the update service: what it is, where its archive lies, the archive's
// SHA-256 and an Ed25519 signature over the fields that identify it.
#include "core/update/ReleaseNotes.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>

#include <array>
#include <optional>

namespace tallix {

struct UpdateManifest {
    QString version;              // shown to the user
    qint64 build = 0;             // the only order between builds
    QString minimumSystemVersion; // lowest C library version that runs the build
    QUrl downloadURL;             // the archive
    QString sha256;               // of the archive, 64 hexadecimal digits in either case
    std::optional<ReleaseNotes> releaseNotes;
    std::optional<QString> signature; // base64 of the Ed25519 signature over signedPayload()

    // Strict: a required key missing or of the wrong type fails the whole document; an absent
    // (or null) optional key is absent; other keys are ignored.
    static std::optional<UpdateManifest> decode(const QByteArray& json);
    // The same keys, absent optional fields left out.
    QByteArray encode() const;

    // Throws UpdateError invalidManifest at the first rule broken: build at least 1; version of
    // 1 to 40 ASCII letters, digits, ".", "-" or "_"; an https download address; 64 hexadecimal
    // digits; valid release notes when present.
    void validate() const;

    // "tallix-update-v2", version, build and lower-case sha256, each ending in a line feed.
    QByteArray signedPayload() const;

    // Throws UpdateError unsignedManifest unless signature is strict standard base64 of an
    // Ed25519 signature of signedPayload() under publicKey (32 raw bytes).
    void verifySignature(const QByteArray& publicKey) const;

    // The manifest of the greatest build; the first one among equals; nothing for none.
    static std::optional<UpdateManifest> newest(const QList<UpdateManifest>& manifests);

    // Dotted decimal numbers to (major, minor, patch): empty pieces are skipped, each piece is
    // a whole number with an optional sign, missing numbers are 0 and extra ones dropped.
    // Nothing when there is no piece or a piece is not a number.
    static std::optional<std::array<qint64, 3>> parseSystemVersion(const QString& text);

    // Whether a system of version `running` can run the build: true when the minimum does not
    // parse, or running is not lexicographically before it.
    bool runsOn(const std::array<qint64, 3>& running) const;

    friend bool operator==(const UpdateManifest&, const UpdateManifest&) = default;
};

} // namespace tallix
