#pragma once
// The sign-in token in the Cursor editor's state database (SQLite), only ever opened
// read-only. Every read opens, reads one row and closes again.
#include "core/cursor/CursorSessionSource.h"

#include <QString>

#include <optional>

namespace tallix {

class CursorStateDatabase final : public CursorSessionSource {
  public:
    explicit CursorStateDatabase(QString databasePath) : m_databasePath(std::move(databasePath)) {}

    // ~/.config/Cursor/User/globalStorage/state.vscdb
    static QString defaultPath();

    const QString& databasePath() const { return m_databasePath; }

    // readSession() on the thread pool.
    QCoro::Task<std::optional<CursorSession>> load() const override;

    // Nothing when there is no database file or no token in it. Blocks: off the main thread.
    std::optional<CursorSession> readSession() const;

    // The value stored under key, trimmed of white space and of double quotes around it;
    // nothing for no row or NULL. Throws LocalToolUsageError::invalidResponse when the
    // database cannot be opened or read. Blocks: off the main thread.
    std::optional<QString> readValue(const QString& key) const;

  private:
    QString m_databasePath;
};

} // namespace tallix
