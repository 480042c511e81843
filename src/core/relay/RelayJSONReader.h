#pragma once
// Strict reading of the relay's JSON records: a required key that is absent or null, a value
// of the wrong type, a number that is no whole number where one is needed, a date that is not
// a whole-second ISO 8601 date-time or a URL that does not parse fails the whole record.
// "Optional" keys may be absent or null. Keys a record does not name are ignored.
#include <QByteArray>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QUrl>

#include <optional>

namespace tallix {

class RelayJSONReader {
  public:
    explicit RelayJSONReader(const QJsonObject& object) : m_object(object) {}

    // The object of a whole JSON document, or nothing when it is not one.
    static std::optional<QJsonObject> object(const QByteArray& json);

    bool ok() const { return m_ok; }
    void fail() { m_ok = false; }

    QString requiredString(const QString& key);
    double requiredDouble(const QString& key);
    qint64 requiredInteger(const QString& key);
    bool requiredBool(const QString& key);
    QDateTime requiredDate(const QString& key);
    QJsonObject requiredObject(const QString& key);
    QJsonArray requiredArray(const QString& key);

    std::optional<QString> optionalString(const QString& key);
    std::optional<int> optionalInt(const QString& key);
    std::optional<QDateTime> optionalDate(const QString& key);
    std::optional<QUrl> optionalURL(const QString& key);
    std::optional<QJsonObject> optionalObject(const QString& key);

    // Each element of an array through `decode` (an object to an optional record); any
    // element that is no object or does not decode fails the reader.
    template <class T, class Decode> QList<T> list(const QJsonArray& array, Decode&& decode) {
        QList<T> records;
        records.reserve(array.size());
        for (const QJsonValue& element : array) {
            std::optional<T> record = element.isObject() ? decode(element.toObject()) : std::nullopt;
            if (!record) {
                m_ok = false;
                return {};
            }
            records.append(std::move(*record));
        }
        return records;
    }

  private:
    // Undefined for an absent or null key.
    QJsonValue present(const QString& key) const;

    QJsonObject m_object;
    bool m_ok = true;
};

} // namespace tallix
