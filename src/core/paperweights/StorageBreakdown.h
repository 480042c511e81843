#pragma once
// The last measured storage amounts, kept in the user defaults so the HUD and the main
// window can show them before a fresh measurement exists.
#include "core/paperweights/PaperweightConfiguration.h"

#include <QByteArray>
#include <QDateTime>

#include <optional>

class QSettings;

namespace tallix {

struct StorageBreakdown {
    // Stored as the UTF-8 JSON bytes of one record, as a data value.
    static constexpr const char* defaultsKey = "tallyrig.branches.storageBreakdown.v1";

    qint64 worktreeBytes = 0; // the storage layer "wt"
    qint64 cacheBytes = 0;    // the storage layer "cache"
    qint64 toolBytes = 0;     // the storage layer "tool"
    qint64 freeableBytes = 0; // what the default clean-up selection would free
    QDateTime measuredAt;

    friend bool operator==(const StorageBreakdown&, const StorageBreakdown&) = default;

    // The stored record; nothing when the key is absent, holds no data, or does not decode.
    static std::optional<StorageBreakdown> load(const QSettings& defaults);

    // One JSON object with exactly the five members: the byte counts as integers, measuredAt
    // as seconds since 2001-01-01 UTC. Other members are ignored; all five are required.
    static std::optional<StorageBreakdown> decode(const QByteArray& json);
    QByteArray encoded() const;
    // Stores encoded() under defaultsKey, as a data value.
    void save(QSettings& defaults) const;

    // The four byte counts equal the other record's; measuredAt is not compared.
    bool sameAmounts(const std::optional<StorageBreakdown>& other) const;

    // From a storage paperweight: nothing while its disk is unknown, it has no layers, or any
    // layer is still measuring or only a floor. A missing layer or a negative amount counts 0.
    static std::optional<StorageBreakdown> make(const PaperweightConfiguration& storage, qint64 freeableBytes,
                                                const QDateTime& measuredAt);
};

} // namespace tallix
