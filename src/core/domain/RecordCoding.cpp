#include "core/domain/RecordCoding.h"

#include <cmath>
#include <limits>

namespace tallix::RecordCoding {

void putString(QJsonObject& o, const QString& key, const std::optional<QString>& value) {
    if (value)
        o.insert(key, *value);
}

void putInt(QJsonObject& o, const QString& key, const std::optional<int>& value) {
    if (value)
        o.insert(key, *value);
}

void putDouble(QJsonObject& o, const QString& key, const std::optional<double>& value) {
    if (value)
        o.insert(key, *value);
}

QString encodeDate(const QDateTime& date) {
    return date.toUTC().toString(Qt::ISODateWithMs);
}

void putDate(QJsonObject& o, const QString& key, const std::optional<QDateTime>& value) {
    if (value)
        o.insert(key, encodeDate(*value));
}

void putURL(QJsonObject& o, const QString& key, const std::optional<QUrl>& value) {
    if (value)
        o.insert(key, value->toString(QUrl::FullyEncoded));
}

QJsonValue Reader::present(const QString& key) const {
    const QJsonValue v = m_object.value(key);
    return v.isNull() ? QJsonValue(QJsonValue::Undefined) : v;
}

QString Reader::requiredString(const QString& key) {
    if (auto v = optionalString(key))
        return *v;
    m_ok = false;
    return {};
}

double Reader::requiredDouble(const QString& key) {
    if (auto v = optionalDouble(key))
        return *v;
    m_ok = false;
    return 0;
}

QDateTime Reader::requiredDate(const QString& key) {
    if (auto v = optionalDate(key))
        return *v;
    m_ok = false;
    return {};
}

std::optional<QString> Reader::optionalString(const QString& key) {
    const QJsonValue v = present(key);
    if (v.isUndefined())
        return std::nullopt;
    if (!v.isString()) {
        m_ok = false;
        return std::nullopt;
    }
    return v.toString();
}

std::optional<double> Reader::optionalDouble(const QString& key) {
    const QJsonValue v = present(key);
    if (v.isUndefined())
        return std::nullopt;
    if (!v.isDouble()) {
        m_ok = false;
        return std::nullopt;
    }
    return v.toDouble();
}

std::optional<int> Reader::optionalInt(const QString& key) {
    const QJsonValue v = present(key);
    if (v.isUndefined())
        return std::nullopt;
    const double d = v.toDouble(std::numeric_limits<double>::quiet_NaN());
    // Only whole numbers that fit: 1.5 or 1e12 is not a window length.
    if (!v.isDouble() || !std::isfinite(d) || d != std::trunc(d) || d < std::numeric_limits<int>::min() ||
        d > std::numeric_limits<int>::max()) {
        m_ok = false;
        return std::nullopt;
    }
    return static_cast<int>(d);
}

std::optional<QDateTime> Reader::optionalDate(const QString& key) {
    const auto text = optionalString(key);
    if (!text)
        return std::nullopt;
    QDateTime date = QDateTime::fromString(*text, Qt::ISODateWithMs);
    if (!date.isValid()) {
        m_ok = false;
        return std::nullopt;
    }
    return date.toUTC();
}

std::optional<QUrl> Reader::optionalURL(const QString& key) {
    const auto text = optionalString(key);
    if (!text)
        return std::nullopt;
    QUrl url(*text, QUrl::StrictMode);
    if (!url.isValid()) {
        m_ok = false;
        return std::nullopt;
    }
    return url;
}

std::optional<QJsonObject> Reader::optionalObject(const QString& key) {
    const QJsonValue v = present(key);
    if (v.isUndefined())
        return std::nullopt;
    if (!v.isObject()) {
        m_ok = false;
        return std::nullopt;
    }
    return v.toObject();
}

} // namespace tallix::RecordCoding
