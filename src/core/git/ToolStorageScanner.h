#pragma once
// Measures the tool storage catalog with du, one row after another, and lists what is
// big enough to matter, largest first. Never throws: a row that is missing or cannot be
// measured is left out.
#include "core/async/CancelToken.h"
#include "core/git/FolderSizer.h"
#include "core/git/ToolStorageEntry.h"

#include <QList>
#include <QString>
#include <qcoro/qcorotask.h>

#include <chrono>

namespace tallix::ToolStorageScanner {

inline constexpr std::chrono::milliseconds rowTimeout{120000};
inline constexpr qint64 minimumBytes = 10 * 1024 * 1024;

// The rows that exist under home, in display order. A cancel stops before the next
// row and hands back what was measured, in catalog order and unfiltered.
QCoro::Task<QList<ToolStorageEntry>> scan(QString home, CancelToken token = {},
                                          QString du = FolderSizer::duExecutable());

// Each entry less the entries measured inside its folder (never below zero).
QList<ToolStorageEntry> withoutNested(QList<ToolStorageEntry> entries);
// Entries of at least minimumBytes, largest first; equal sizes keep their order.
QList<ToolStorageEntry> displayOrder(QList<ToolStorageEntry> entries);

} // namespace tallix::ToolStorageScanner
