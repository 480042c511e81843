#pragma once
// App-server payloads shaped as the real server sends them. The real-program tests check
// each against the server's own JSON schema, so the decoders are tested on real shapes.

namespace tallix::test::fixtures {

// A result of "account/rateLimits/read" with every member the decoders read.
inline constexpr const char* kRateLimitsRead = R"({
  "rateLimits": {"limitId": "codex", "primary": {"usedPercent": 99}},
  "rateLimitsByLimitId": {
    "codex_other": {"limitId": "codex_other", "limitName": "GPT-5.3 Codex Spark", "planType": "pro",
                    "primary": {"usedPercent": 12, "windowDurationMins": 300, "resetsAt": 1800003600},
                    "secondary": {"usedPercent": 40, "windowDurationMins": 10080, "resetsAt": 1800500000}},
    "codex": {"limitId": "codex", "limitName": null, "planType": "plus",
              "primary": {"usedPercent": 25, "windowDurationMins": 300, "resetsAt": 1800001000},
              "secondary": null}
  },
  "rateLimitResetCredits": {"availableCount": 2, "credits": [
      {"id": "a", "grantedAt": 1, "status": "available", "resetType": "codexRateLimits", "expiresAt": 2000},
      {"id": "b", "grantedAt": 1, "status": "available", "resetType": "codexRateLimits", "expiresAt": 1000},
      {"id": "c", "grantedAt": 1, "status": "redeemed", "resetType": "codexRateLimits", "expiresAt": 500},
      {"id": "d", "grantedAt": 1, "status": "available", "resetType": "unknown", "expiresAt": 400},
      {"id": "e", "grantedAt": 1, "status": "available", "resetType": "codexRateLimits", "expiresAt": null}]}
})";

// A smaller read result: two limits, no reset credits.
inline constexpr const char* kRateLimitsReadTwoLimits = R"({
  "rateLimits": {"limitId": "codex", "primary": {"usedPercent": 20, "windowDurationMins": 300}},
  "rateLimitsByLimitId": {
    "codex": {"limitId": "codex", "primary": {"usedPercent": 20, "windowDurationMins": 300}},
    "codex_other": {"limitId": "codex_other", "primary": {"usedPercent": 5}}}})";

// The params of "account/rateLimits/updated".
inline constexpr const char* kRateLimitsUpdated =
    R"({"rateLimits": {"limitId": "codex", "primary": {"usedPercent": 90}}})";

// Results of "account/read".
inline constexpr const char* kAccountSignedIn =
    R"({"account": {"type": "chatgpt", "email": "a@example.com", "planType": "plus"}, "requiresOpenaiAuth": true})";
inline constexpr const char* kAccountSignedOut = R"({"account": null, "requiresOpenaiAuth": true})";

} // namespace tallix::test::fixtures
