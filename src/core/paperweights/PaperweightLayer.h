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

    friend bool operator==(const PaperweightLayer&, const PaperweightLayer&) = default;
};

} // namespace tallix
