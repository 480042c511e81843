#pragma once

#include <QProcessEnvironment>
#include <QString>

#include <initializer_list>
#include <utility>

namespace tallix::test {

// An environment holding only these variables.
inline QProcessEnvironment environment(std::initializer_list<std::pair<QString, QString>> values) {
    QProcessEnvironment result;
    for (const auto& [name, value] : values)
        result.insert(name, value);
    return result;
}

} // namespace tallix::test
