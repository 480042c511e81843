#include "core/paperweights/PaperweightID.h"

namespace tallix::PaperweightIDCoding {

const QList<PaperweightID>& all() {
    static const QList<PaperweightID> cases{PaperweightID::memory, PaperweightID::storage};
    return cases;
}

QString rawValue(PaperweightID id) {
    switch (id) {
    case PaperweightID::memory:
        return QStringLiteral("memory");
    case PaperweightID::storage:
        return QStringLiteral("storage");
    }
    return QStringLiteral("memory");
}

std::optional<PaperweightID> fromRawValue(const QString& raw) {
    for (PaperweightID id : all()) {
        if (rawValue(id) == raw)
            return id;
    }
    return std::nullopt;
}

} // namespace tallix::PaperweightIDCoding
