#pragma once
// The instruction text the user pastes into a remote AI tool so it can claim a pairing code
// and upload its limits.
#include <QString>
#include <optional>

namespace tallix::RemoteToolSetupPrompt {

// The relay's tool-pairing claim endpoint.
QString claimURL();

// The code must be 1 to 64 letters, digits or hyphens: it comes from the relay and lands in
// JSON and in text pasted into an AI tool. Any other code gives no prompt.
std::optional<QString> text(const QString& pairingCode);

bool isValidPairingCode(const QString& pairingCode);

} // namespace tallix::RemoteToolSetupPrompt
