#include "core/files/OnceUnderLock.h"

#include "core/files/FileLock.h"

#include <optional>

namespace tallix {

void OnceUnderLock::run(const QString& what, const QString& lockFile,
                        const std::function<bool()>& anythingToDo, const std::function<void()>& work,
                        Lock lock) {
    const std::lock_guard locked(m_guard);
    if (m_done.contains(what))
        return;
    if (!anythingToDo()) {
        m_done.insert(what);
        return;
    }
    std::optional<FileLock> taken;
    if (lock == Lock::take) {
        taken = FileLock::take(lockFile, FileLock::Wait::no).lock;
        if (!taken)
            return;
    }
    m_done.insert(what);
    work();
}

} // namespace tallix
