#pragma once
// The key every record, setting and map uses for an AI tool. Any string is a valid
// identifier (remote tools bring their own); comparison is case-sensitive.
#include <QHash>
#include <QJsonValue>
#include <QString>
#include <functional>
#include <optional>

namespace tallix {

struct AIToolID {
    QString rawValue;

    AIToolID() = default;
    explicit AIToolID(QString raw) : rawValue(std::move(raw)) {}

    static AIToolID chatGPT() { return AIToolID(QStringLiteral("chatGPT")); }
    static AIToolID claude() { return AIToolID(QStringLiteral("claude")); }
    static AIToolID gemini() { return AIToolID(QStringLiteral("gemini")); }
    static AIToolID cursor() { return AIToolID(QStringLiteral("cursor")); }
    static AIToolID grok() { return AIToolID(QStringLiteral("grok")); }

    // Coded as a single JSON string.
    QJsonValue toJson() const { return QJsonValue(rawValue); }
    static std::optional<AIToolID> fromJson(const QJsonValue& value) {
        if (!value.isString())
            return std::nullopt;
        return AIToolID(value.toString());
    }

    friend bool operator==(const AIToolID& a, const AIToolID& b) { return a.rawValue == b.rawValue; }
    friend bool operator!=(const AIToolID& a, const AIToolID& b) { return a.rawValue != b.rawValue; }
    // Ordering only so the id can key std::map/QMap; it carries no meaning.
    friend bool operator<(const AIToolID& a, const AIToolID& b) { return a.rawValue < b.rawValue; }
};

inline size_t qHash(const AIToolID& id, size_t seed = 0) noexcept {
    return qHash(id.rawValue, seed);
}

} // namespace tallix

template <> struct std::hash<tallix::AIToolID> {
    size_t operator()(const tallix::AIToolID& id) const noexcept { return qHash(id.rawValue); }
};
