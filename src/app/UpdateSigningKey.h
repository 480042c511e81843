#pragma once
// The public key that verifies update manifests, carried by the build as 44 characters
// of base64.
#include <QByteArray>
#include <QString>

#include <optional>

namespace tallix::UpdateSigningKey {

// The 32 raw bytes of the Ed25519 public key, or nothing when the text is not such a key in
// standard base64 (empty, bad characters, wrong length, not a point of the curve, or a
// point of small order).
std::optional<QByteArray> decode(const QString& text);

// The key this build was configured with, decoded.
std::optional<QByteArray> builtIn();

} // namespace tallix::UpdateSigningKey
