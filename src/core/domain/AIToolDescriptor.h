#pragma once
// One row of the fixed AI tool table, and its lookups.
#include "core/domain/AIToolID.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <optional>

namespace tallix {

struct QuotaSnapshot;

struct AIToolDescriptor {
    AIToolID id;
    QString name;
    QString systemImage;           // a key into our own icon table, never a path
    QStringList bundleIdentifiers; // desktop apps, in order of preference
    std::optional<QUrl> webURL;

    // The five known tools in table order; immutable, safe from any thread.
    static const QList<AIToolDescriptor>& all();

    // The table row, or a fallback named after the id with the symbol "cpu".
    static AIToolDescriptor descriptor(const AIToolID& id);

    // The row of the snapshot's tool with the snapshot's own name, symbol and page taking
    // precedence. A page that is not an http(s) address is ignored (the row's stays).
    static AIToolDescriptor descriptor(const QuotaSnapshot& snapshot);

    // The address may be opened in the user's browser: http or https with a host.
    static bool isWebAddress(const QUrl& url);

    friend bool operator==(const AIToolDescriptor&, const AIToolDescriptor&) = default;
};

} // namespace tallix
