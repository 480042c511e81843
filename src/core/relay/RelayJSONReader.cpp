#include "core/relay/RelayJSONReader.h"

#include "core/json/JSONWholeNumber.h"
#include "core/relay/RelayDate.h"

#include <QJsonDocument>
#include <QJsonParseError>

#include <limits>

namespace tallix {

std::optional<QJsonObject> RelayJSONReader::object(const QByteArray& json) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    return document.object();
}

QJsonValue RelayJSONReader::present(const QString& key) const {
    const QJsonValue value = m_object.value(key);
    return value.isNull() ? QJsonValue(QJsonValue::Undefined) : value;
}

QString RelayJSONReader::requiredString(const QString& key) {
    const QJsonValue value = present(key);
    if (!value.isString()) {
        m_ok = false;
        return {};
    }
    return value.toString();
}

double RelayJSONReader::requiredDouble(const QString& key) {
    const QJsonValue value = present(key);
    if (!value.isDouble()) {
        m_ok = false;
        return 0;
    }
    return value.toDouble();
}

qint64 RelayJSONReader::requiredInteger(const QString& key) {
    const std::optional<qint64> value = jsonWholeNumber(present(key));
    if (!value) {
        m_ok = false;
        return 0;
    }
    return *value;
}

bool RelayJSONReader::requiredBool(const QString& key) {
    const QJsonValue value = present(key);
    if (!value.isBool()) {
        m_ok = false;
        return false;
    }
    return value.toBool();
}

QDateTime RelayJSONReader::requiredDate(const QString& key) {
    const std::optional<QDateTime> date = RelayDate::parse(requiredString(key));
    if (!date) {
        m_ok = false;
        return {};
    }
    return *date;
}

QJsonObject RelayJSONReader::requiredObject(const QString& key) {
    const QJsonValue value = present(key);
    if (!value.isObject()) {
        m_ok = false;
        return {};
    }
    return value.toObject();
}

QJsonArray RelayJSONReader::requiredArray(const QString& key) {
    const QJsonValue value = present(key);
    if (!value.isArray()) {
        m_ok = false;
        return {};
    }
    return value.toArray();
}

std::optional<QString> RelayJSONReader::optionalString(const QString& key) {
    const QJsonValue value = present(key);
    if (value.isUndefined())
        return std::nullopt;
    if (!value.isString()) {
        m_ok = false;
        return std::nullopt;
    }
    return value.toString();
}

std::optional<int> RelayJSONReader::optionalInt(const QString& key) {
    const QJsonValue value = present(key);
    if (value.isUndefined())
        return std::nullopt;
    const std::optional<qint64> number = jsonWholeNumber(value);
    if (!number || *number < std::numeric_limits<int>::min() || *number > std::numeric_limits<int>::max()) {
        m_ok = false;
        return std::nullopt;
    }
    return int(*number);
}

std::optional<QDateTime> RelayJSONReader::optionalDate(const QString& key) {
    const std::optional<QString> text = optionalString(key);
    if (!text)
        return std::nullopt;
    const std::optional<QDateTime> date = RelayDate::parse(*text);
    if (!date)
        m_ok = false;
    return date;
}

std::optional<QUrl> RelayJSONReader::optionalURL(const QString& key) {
    const std::optional<QString> text = optionalString(key);
    if (!text)
        return std::nullopt;
    const QUrl url(*text, QUrl::StrictMode);
    if (text->isEmpty() || !url.isValid()) {
        m_ok = false;
        return std::nullopt;
    }
    return url;
}

std::optional<QJsonObject> RelayJSONReader::optionalObject(const QString& key) {
    const QJsonValue value = present(key);
    if (value.isUndefined())
        return std::nullopt;
    if (!value.isObject()) {
        m_ok = false;
        return std::nullopt;
    }
    return value.toObject();
}

} // namespace tallix
