#include "core/livework/SystemMemoryPressure.h"

#include "core/files/OutsideFile.h"

#include <QByteArray>

#include <cmath>
#include <optional>

namespace tallix {

namespace {

// The avg10 of the line starting with kind ("some" or "full").
std::optional<double> averageOfLast10Seconds(QByteArrayView text, QByteArrayView kind) {
    qsizetype at = 0;
    while (at < text.size()) {
        qsizetype end = text.indexOf('\n', at);
        if (end < 0)
            end = text.size();
        const QByteArrayView line = text.sliced(at, end - at);
        at = end + 1;
        if (!line.startsWith(kind) || line.size() == kind.size() || line[kind.size()] != ' ')
            continue;
        qsizetype from = kind.size() + 1;
        while (from < line.size()) {
            qsizetype space = line.indexOf(' ', from);
            if (space < 0)
                space = line.size();
            const QByteArrayView field = line.sliced(from, space - from);
            from = space + 1;
            if (!field.startsWith("avg10="))
                continue;
            bool ok = false;
            const double value = field.sliced(6).toDouble(&ok);
            if (!ok || !std::isfinite(value) || value < 0)
                return std::nullopt;
            return value;
        }
        return std::nullopt;
    }
    return std::nullopt;
}

} // namespace

SystemMemoryPressure systemMemoryPressure(QByteArrayView psi) {
    const std::optional<double> some = averageOfLast10Seconds(psi, "some");
    const std::optional<double> full = averageOfLast10Seconds(psi, "full");
    if (!some || !full)
        return SystemMemoryPressure::unknown;
    if (*full >= 10 || *some >= 40)
        return SystemMemoryPressure::critical;
    if (*some >= 10)
        return SystemMemoryPressure::warning;
    return SystemMemoryPressure::normal;
}

SystemMemoryPressure readSystemMemoryPressure(const QString& path) {
    const std::optional<QByteArray> text = OutsideFile::read(path, 4096, OutsideFile::Links::refuse);
    if (!text)
        return SystemMemoryPressure::unknown;
    return systemMemoryPressure(*text);
}

} // namespace tallix
