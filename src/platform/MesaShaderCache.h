#pragma once
// Mesa keeps the shaders it compiles in a cache under the user's cache folder, part of it
// mapped into memory: a write into that mapping on a full disk ends the process with SIGBUS.
// When that disk has too little room as Tallix starts, the cache is turned off for the run
// (the few shaders Tallix draws with are compiled again at each start).
#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>
#include <optional>
#include <utility>

namespace tallix::MesaShaderCache {

// Below this the disk is as good as full: a run adds a few megabytes to the cache at most, and
// other programs take room meanwhile.
inline constexpr quint64 leastFreeBytes = quint64(128) * 1024 * 1024;

// An environment variable's value; nothing when it is not set.
using Variable = std::function<std::optional<QByteArray>(const char* name)>;

// The folder Mesa keeps its cache in, read from the environment as Mesa reads it.
QString folder(const Variable& variable);

// The variables to set for the run: the cache off when its disk has less than leastFreeBytes
// free; none when it has enough, when its room is unknown, or when the user chose already.
QList<std::pair<QByteArray, QByteArray>> settingsFor(std::optional<quint64> freeBytes,
                                                     const Variable& variable);

// Decides from the free room on the cache's disk now and sets the variables for this process
// alone (ChildEnvironment). Before any OpenGL context is made, while no other thread reads
// the environment.
void decideForThisRun();

} // namespace tallix::MesaShaderCache
