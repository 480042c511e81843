#pragma once
// Names in the order a person reads them: numbers by their value ("task-214" before
// "task-2134"), letters without regard to case. Qt's QCollator does this only where the locale
// has a collation of its own: under the C locale, the usual one for a desktop session's
// programs and for the tests, it compares code points. Total: two names compare equal only
// when they are equal (those that read alike, "Fix-7" and "fix-07", in code point order).
#include <QByteArray>
#include <QString>
#include <QStringView>

namespace tallix::NaturalOrder {

// Below, at or above zero as a comes before, is or comes after b.
int compare(QStringView a, QStringView b);
inline bool less(QStringView a, QStringView b) {
    return compare(a, b) < 0;
}

// Bytes whose plain order is the order above but for its tie-break: names sorted by their keys
// first, then by themselves, stand as compare() puts them. For sorting many names, each key
// made once.
QByteArray key(QStringView name);
// The key appended to keys, so that thousands of them are made without an allocation each.
void appendKey(QStringView name, QByteArray& keys);

} // namespace tallix::NaturalOrder
