#include "core/cleanup/DiskTank.h"

#include "core/format/Formatting.h"
#include "core/livework/LiveWorkText.h"

#include <algorithm>

namespace tallix {

namespace {

struct Shares {
    double now = 0;
    double after = 0;
};

Shares shares(const std::optional<DiskSpace>& disk, qint64 freeing) {
    if (!disk || disk->totalBytes < 1)
        return {};
    const double total = double(disk->totalBytes);
    const double used = double(std::max<qint64>(0, disk->totalBytes - disk->availableBytes));
    return {std::clamp(used / total, 0.0, 1.0), std::clamp((used - double(freeing)) / total, 0.0, 1.0)};
}

} // namespace

double DiskTank::nowShare() const {
    return shares(disk, freeing).now;
}

double DiskTank::afterShare() const {
    return shares(disk, freeing).after;
}

QuotaSeverity DiskTank::severity() const {
    return LiveWorkText::severity(nowShare());
}

QString DiskTank::percent() const {
    if (!disk)
        return QStringLiteral("\u2013");
    return LiveWorkText::percent(compact ? afterShare() : nowShare());
}

QString DiskTank::label() const {
    return compact ? QStringLiteral("after") : QStringLiteral("disk used");
}

QString DiskTank::accessibilityText() const {
    if (!disk)
        return QStringLiteral("Not read");
    QString text = LiveWorkText::percent(nowShare()) + QStringLiteral(" used, ") +
                   Formatting::fileCount(disk->availableBytes) + QStringLiteral(" free");
    if (freeing >= 1)
        text +=
            QStringLiteral(", ") + LiveWorkText::percent(afterShare()) + QStringLiteral(" after clearing");
    return text;
}

} // namespace tallix
