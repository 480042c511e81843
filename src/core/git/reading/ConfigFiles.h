#pragma once
// The config files git reads from a repository's own ones (its config, a worktree's
// config.worktree, a submodule's): those and every file they include, conditionally or not,
// to any depth, each as it was read, so that a change to any of them can be told. Conditions
// are not weighed: a file git would skip today is watched too, as a condition may come true.
// What a file holds tells, not its stamp: git rewrites a config whole for many of its own
// commands (a branch deleted), the same settings in it or not. Blocking; belongs on the pool.
#include <QByteArray>
#include <QByteArrayList>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace tallix {

class ConfigFiles {
  public:
    // The roots, then what they include, in the order found. A file git would read that can't
    // be read whole (a FIFO, one past 1 MiB, a path that can't be resolved as git resolves it,
    // past 32 files or 4 MiB in all) makes the set unreadable.
    static ConfigFiles read(const QStringList& roots);
    // A set that never holds: path, which the roots depend on, could not be read.
    static ConfigFiles unreadable(const QString& path);

    // Every file was read whole, or was missing.
    bool readable() const;
    // Readable, and every file holds what it held then (still missing where it was missing).
    bool stillHeld() const;
    QStringList paths() const;
    // The set as read after the file at path went from holding bytes of digest before to bytes of
    // digest after (digestOf), where it was read holding the first; nothing where it wasn't (then it
    // holds as it was). No I/O.
    std::optional<ConfigFiles> afterChange(const QString& path, const QByteArray& before,
                                           const QByteArray& after) const;
    // What a file's bytes are told by.
    static QByteArray digestOf(const QByteArray& bytes);

    ConfigFiles& operator+=(const ConfigFiles& other);
    // The same files, each read as holding the same (or missing, or unreadable, alike).
    friend bool operator==(const ConfigFiles&, const ConfigFiles&) = default;

    // The values of a config file's include.path and includeIf.<condition>.path settings as
    // git reads them, in order; nothing where git would refuse the file. Where git versions
    // read unquoted whitespace inside a value apart, both readings are given.
    static std::optional<QByteArrayList> includePaths(const QByteArray& bytes);

  private:
    struct File {
        enum class Kind { missing, read, unreadable };
        QString path;
        Kind kind = Kind::missing;
        QByteArray digest;
        friend bool operator==(const File&, const File&) = default;
    };
    static File look(const QString& path, qint64 maximumBytes, QByteArray* bytes = nullptr);

    QList<File> m_files;
};

} // namespace tallix
