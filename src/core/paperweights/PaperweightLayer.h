#pragma once
// One consumer's band of liquid in a paperweight.
#include <QSet>
#include <QString>

namespace tallix {

struct PaperweightLayer {
    // Stable key: "tool-" + tool id, "dev", "other", "tool", "cache", "wt", "used", and the
    // free layers "free" and "mfree".
    QString id;
    QString title;
    qint64 bytes = 0;
    quint32 colorHex = 0; // 0xRRGGBB
    quint32 inkHex = 0;   // a dark shade paired with the fill
    bool isMeasuring = false;
    QSet<qint32> processIDs; // whose memory the layer counts; empty for storage and free layers
    // Some of what it counts could not be measured (a folder whose size was not read, or read
    // in part): bytes are the least it holds.
    bool isPartial = false;
    // Some of what it counts is from an earlier measurement (a folder Tallix couldn't measure again).
    bool isEarlier = false;

    friend bool operator==(const PaperweightLayer&, const PaperweightLayer&) = default;

    // What its rows would say: "Measuring…", "Size not read" when nothing of it was measured,
    // "At least 1.2 GB" when part of it was, else its bytes; "Last measured 1.2 GB" (or "Last
    // measured at least 1.2 GB") when some of that is from an earlier measurement.
    QString amountText() const;
};

} // namespace tallix
