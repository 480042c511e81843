#pragma once
// The relay's request rules: building addresses and authorized requests, and judging replies.
#include "core/relay/RelayHTTPSession.h"
#include "core/relay/RelayMacCredentialStore.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <chrono>
#include <optional>

namespace tallix::RelayAPI {

inline constexpr std::chrono::milliseconds authorizedTimeout{20'000};
inline constexpr std::chrono::milliseconds createChannelTimeout{60'000};
// The whole exchange of a create-channel request (others take RelayHTTPRequest's).
inline constexpr std::chrono::milliseconds createChannelDeadline{120'000};

// The path's pieces (split at "/", empty ones dropped) percent-encoded as UTF-8, keeping
// letters, marks, digits and "-", "_", ".", "~"; a piece of dots only keeps no dot.
QString encodedPath(const QString& path);

// A token goes into a header as it is: only 1 to 4096 printable ASCII characters
// (a CR LF would start a header of the relay's choosing).
bool isUsableToken(const QString& token);

// An id that goes into a path must be one piece there: not empty, no "/", not dots only
// (QUrl turns an encoded ".." back into one).
bool isUsablePathID(const QString& id);
// Throws RelaySyncError requestFailed when isUsablePathID fails.
const QString& checkedPathID(const QString& id);

// The base address with the encoded path appended to its path.
QUrl url(const QUrl& base, const QString& path);

// A request with "Authorization: Bearer <token>" from the token file, read now, and the
// 20-second time-out. Throws what RelayMacCredentialStore::requestToken throws, and
// requestFailed for a token isUsableToken refuses.
RelayHTTPRequest authorizedURLRequest(const QUrl& base, const RelayMacCredentialStore& credentials,
                                      const QByteArray& method, const QString& path);

// Returns for a 2xx HTTP reply; otherwise throws RelaySyncError: channelMissing for a 404 with
// a JSON error body whose code is "channel_not_found", else server with the body's cleaned
// "error" text (the fallback when there is none or it is one of the relay's generic texts).
// A message that repeats the secret (the request's token) is not shown either.
void validateResponse(const RelayHTTPReply& reply, const QString& secret = {});

} // namespace tallix::RelayAPI
