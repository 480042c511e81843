#pragma once
// The folders of AI and developer tools that Tallix measures, where they live on Linux,
// in display order. A row inside another row's folder (a cache under ~/.cache) is
// measured on its own and taken out of the outer row, so nothing counts twice.
#include "core/git/ToolStorageEntry.h"

#include <QList>
#include <QString>

namespace tallix::ToolStorageCatalog {

struct Row {
    QString name;
    QString relativePath; // under the home folder
    ToolStorageKind kind;
};

const QList<Row>& rows();

} // namespace tallix::ToolStorageCatalog
