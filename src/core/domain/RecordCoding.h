#pragma once
// Shared keyed-object coding of the domain records: optional members are written only when
// present; a missing or null optional reads as absent; a missing or mistyped required member
// (or a mistyped optional one) fails the whole decode.
#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QUrl>
#include <optional>

namespace tallix::RecordCoding {

void putString(QJsonObject& o, const QString& key, const std::optional<QString>& value);
void putInt(QJsonObject& o, const QString& key, const std::optional<int>& value);
void putDouble(QJsonObject& o, const QString& key, const std::optional<double>& value);
void putDate(QJsonObject& o, const QString& key, const std::optional<QDateTime>& value);
void putURL(QJsonObject& o, const QString& key, const std::optional<QUrl>& value);

QString encodeDate(const QDateTime& date);

class Reader {
  public:
    explicit Reader(const QJsonObject& object) : m_object(object) {}

    bool ok() const { return m_ok; }
    void fail() { m_ok = false; }

    QString requiredString(const QString& key);
    double requiredDouble(const QString& key);
    QDateTime requiredDate(const QString& key);
    std::optional<QString> optionalString(const QString& key);
    std::optional<double> optionalDouble(const QString& key);
    std::optional<int> optionalInt(const QString& key);
    std::optional<QDateTime> optionalDate(const QString& key);
    std::optional<QUrl> optionalURL(const QString& key);
    std::optional<QJsonObject> optionalObject(const QString& key);

  private:
    // nullptr-like: an absent or null member gives an undefined value.
    QJsonValue present(const QString& key) const;

    const QJsonObject& m_object;
    bool m_ok = true;
};

} // namespace tallix::RecordCoding
