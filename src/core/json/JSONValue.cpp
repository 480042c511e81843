#include "core/json/JSONValue.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <cmath>
#include <ostream>

namespace tallix {

namespace {

bool allNumbersFinite(const JSONValue& value) {
    switch (value.kind()) {
    case JSONValue::Kind::Number:
        return std::isfinite(*value.asNumber());
    case JSONValue::Kind::Object:
        for (const auto& [key, member] : *value.asObject()) {
            if (!allNumbersFinite(member))
                return false;
        }
        return true;
    case JSONValue::Kind::Array:
        for (const auto& element : *value.asArray()) {
            if (!allNumbersFinite(element))
                return false;
        }
        return true;
    default:
        return true;
    }
}

// Spaces, tabs and the other space separators; line breaks stay.
bool isBlankButNotLineBreak(QChar c) {
    return c == u'\t' || c.category() == QChar::Separator_Space;
}

// Plain decimal only: no hexadecimal, no "inf"/"nan", no white space inside.
std::optional<double> readDecimal(const QString& text) {
    static const QRegularExpression shape(
        QStringLiteral("\\A[+-]?([0-9]+\\.?[0-9]*|\\.[0-9]+)([eE][+-]?[0-9]+)?\\z"));
    if (!shape.match(text).hasMatch())
        return std::nullopt;
    bool ok = false;
    const double number = text.toLatin1().toDouble(&ok);
    // Out of range (either way) is not ok.
    if (!ok || !std::isfinite(number))
        return std::nullopt;
    return number;
}

void writeDebug(const JSONValue& value, std::ostream& os) {
    switch (value.kind()) {
    case JSONValue::Kind::String:
        os << '"' << value.asString()->toStdString() << '"';
        return;
    case JSONValue::Kind::Number:
        os << *value.asNumber();
        return;
    case JSONValue::Kind::Bool:
        os << (*value.asBool() ? "true" : "false");
        return;
    case JSONValue::Kind::Object: {
        os << '{';
        bool first = true;
        for (const auto& [key, member] : *value.asObject()) {
            if (!first)
                os << ',';
            first = false;
            os << '"' << key.toStdString() << "\":";
            writeDebug(member, os);
        }
        os << '}';
        return;
    }
    case JSONValue::Kind::Array: {
        os << '[';
        bool first = true;
        for (const auto& element : *value.asArray()) {
            if (!first)
                os << ',';
            first = false;
            writeDebug(element, os);
        }
        os << ']';
        return;
    }
    case JSONValue::Kind::Null:
        os << "null";
        return;
    }
}

} // namespace

std::optional<double> JSONValue::asNumber() const {
    if (const auto* number = std::get_if<double>(&m_value))
        return *number;
    return std::nullopt;
}

std::optional<bool> JSONValue::asBool() const {
    if (const auto* flag = std::get_if<bool>(&m_value))
        return *flag;
    return std::nullopt;
}

const JSONValue* JSONValue::member(const QString& key) const {
    const auto* object = asObject();
    if (!object)
        return nullptr;
    const auto found = object->find(key);
    return found == object->end() ? nullptr : &found->second;
}

std::optional<JSONValue> JSONValue::parse(const QByteArray& json) {
    // Qt reads only an object or an array at the top, so every text is read as
    // the single element of an array. Anything that closes the array early
    // leaves text after it, which Qt rejects.
    // A byte order mark is allowed only at the very start, where wrapping would hide it.
    static const QByteArray byteOrderMark("\xEF\xBB\xBF");
    const QByteArrayView text = json.startsWith(byteOrderMark)
                                    ? QByteArrayView(json).sliced(byteOrderMark.size())
                                    : QByteArrayView(json);
    QByteArray wrapped;
    wrapped.reserve(text.size() + 2);
    wrapped.append('[').append(text).append(']');
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(wrapped, &error);
    if (error.error != QJsonParseError::NoError || !document.isArray())
        return std::nullopt;
    const QJsonArray array = document.array();
    if (array.size() != 1)
        return std::nullopt;
    return fromQJson(array.at(0));
}

std::optional<QByteArray> JSONValue::serialized() const {
    // Qt would write a non-finite number as null; that would change the value.
    if (!allNumbersFinite(*this))
        return std::nullopt;
    switch (kind()) {
    case Kind::Object:
        return QJsonDocument(toQJson().toObject()).toJson(QJsonDocument::Compact);
    case Kind::Array:
        return QJsonDocument(toQJson().toArray()).toJson(QJsonDocument::Compact);
    default: {
        // Qt writes only documents: write a one-element array and take the element.
        const QByteArray text = QJsonDocument(QJsonArray{toQJson()}).toJson(QJsonDocument::Compact);
        return text.mid(1, text.size() - 2);
    }
    }
}

QJsonValue JSONValue::toQJson() const {
    switch (kind()) {
    case Kind::String:
        return QJsonValue(*asString());
    case Kind::Number:
        return QJsonValue(*asNumber());
    case Kind::Bool:
        return QJsonValue(*asBool());
    case Kind::Object: {
        QJsonObject object;
        for (const auto& [key, member] : *asObject())
            object.insert(key, member.toQJson());
        return object;
    }
    case Kind::Array: {
        QJsonArray array;
        for (const auto& element : *asArray())
            array.append(element.toQJson());
        return array;
    }
    case Kind::Null:
        break;
    }
    return QJsonValue(QJsonValue::Null);
}

JSONValue JSONValue::fromQJson(const QJsonValue& value) {
    switch (value.type()) {
    case QJsonValue::String:
        return JSONValue(value.toString());
    case QJsonValue::Double:
        // Qt keeps integers exactly; the double is where precision beyond 2^53 goes.
        return JSONValue(value.toDouble());
    case QJsonValue::Bool:
        return JSONValue(value.toBool());
    case QJsonValue::Object: {
        const QJsonObject source = value.toObject();
        Object object;
        for (auto it = source.constBegin(); it != source.constEnd(); ++it)
            object.insert_or_assign(it.key(), fromQJson(it.value()));
        return JSONValue(std::move(object));
    }
    case QJsonValue::Array: {
        const QJsonArray source = value.toArray();
        Array array;
        array.reserve(source.size());
        for (const auto& element : source)
            array.append(fromQJson(element));
        return JSONValue(std::move(array));
    }
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        break;
    }
    return JSONValue();
}

std::optional<double> JSONValue::lenientNumber() const {
    switch (kind()) {
    case Kind::Number: {
        const double number = *asNumber();
        if (!std::isfinite(number))
            return std::nullopt;
        return number;
    }
    case Kind::String: {
        const QString& text = *asString();
        qsizetype begin = 0;
        qsizetype end = text.size();
        while (begin < end && isBlankButNotLineBreak(text.at(begin)))
            ++begin;
        while (end > begin && isBlankButNotLineBreak(text.at(end - 1)))
            --end;
        return readDecimal(text.sliced(begin, end - begin));
    }
    case Kind::Object:
        if (const auto* val = member(QStringLiteral("val")))
            return val->lenientNumber();
        if (const auto* value = member(QStringLiteral("value")))
            return value->lenientNumber();
        return std::nullopt;
    default:
        return std::nullopt;
    }
}

void PrintTo(const JSONValue& value, std::ostream* os) {
    writeDebug(value, *os);
}

} // namespace tallix
