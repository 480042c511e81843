#pragma once

#include <QByteArray>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <concepts>
#include <cstddef>
#include <iosfwd>
#include <map>
#include <optional>
#include <variant>

namespace tallix {

// A dynamic JSON tree. Every number is a double; an object's member order is
// not kept; a member holding JSON null is present (unlike an absent member).
class JSONValue {
  public:
    using Object = std::map<QString, JSONValue>;
    using Array = QList<JSONValue>;

    enum class Kind { String, Number, Bool, Object, Array, Null };

    JSONValue() : m_value(std::monostate{}) {}
    JSONValue(std::nullptr_t) : JSONValue() {}
    JSONValue(QString text) : m_value(std::move(text)) {}
    // A literal is text, never a pointer turned into a Boolean.
    JSONValue(const char* text) : m_value(QString::fromUtf8(text)) {}
    JSONValue(double number) : m_value(number) {}
    JSONValue(bool flag) : m_value(flag) {}
    JSONValue(Object object) : m_value(std::move(object)) {}
    JSONValue(Array array) : m_value(std::move(array)) {}
    // Integers are numbers (without this, an int would be ambiguous between double and bool).
    template <std::integral T>
        requires(!std::same_as<T, bool>)
    JSONValue(T number) : m_value(static_cast<double>(number)) {}
    // Any other pointer would silently become a Boolean.
    template <class T> JSONValue(T*) = delete;

    Kind kind() const { return static_cast<Kind>(m_value.index()); }

    const QString* asString() const { return std::get_if<QString>(&m_value); }
    std::optional<double> asNumber() const;
    std::optional<bool> asBool() const;
    const Object* asObject() const { return std::get_if<Object>(&m_value); }
    const Array* asArray() const { return std::get_if<Array>(&m_value); }
    bool isNull() const { return std::holds_alternative<std::monostate>(m_value); }

    // nullptr when this is not an object or has no such member.
    const JSONValue* member(const QString& key) const;

    // Any JSON text, a lone scalar included; nullopt when it is not valid JSON.
    static std::optional<JSONValue> parse(const QByteArray& json);
    // Compact, one line; nullopt when a number anywhere is not finite.
    std::optional<QByteArray> serialized() const;

    QJsonValue toQJson() const;
    static JSONValue fromQJson(const QJsonValue& value);

    // A finite number, a number written as text, or an object's "val"/"value" member read the same way.
    std::optional<double> lenientNumber() const;

    friend bool operator==(const JSONValue& a, const JSONValue& b) { return a.m_value == b.m_value; }

  private:
    // Alternative order matches Kind.
    std::variant<QString, double, bool, Object, Array, std::monostate> m_value;
};

// Readable test output.
void PrintTo(const JSONValue& value, std::ostream* os);

} // namespace tallix
