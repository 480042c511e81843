#pragma once
// How hard the kernel is pressed for memory, from the pressure stall information of
// /proc/pressure/memory.
#include <QByteArrayView>
#include <QString>

namespace tallix {

enum class SystemMemoryPressure {
    unknown,  // not readable (no PSI in this kernel or container) or not understood
    normal,   // little or no stalling
    warning,  // some tasks stalled on memory at least 10 % of the last 10 s
    critical, // all tasks stalled at least 10 %, or some at least 40 %, of the last 10 s
};

// The level of the file's text.
SystemMemoryPressure systemMemoryPressure(QByteArrayView psi);

// Reads the file (blocking, tiny).
SystemMemoryPressure readSystemMemoryPressure(const QString& path = QStringLiteral("/proc/pressure/memory"));

} // namespace tallix
