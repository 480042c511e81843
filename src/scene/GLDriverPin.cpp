#include "scene/GLDriverPin.h"

#include <QByteArray>
#include <QList>

#include <dlfcn.h>
#include <link.h>

namespace tallix::GLDriverPin {

int pinLoadedDrivers() {
    QList<QByteArray> drivers;
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* data) {
            const QByteArray name(info->dlpi_name ? info->dlpi_name : "");
            if (name.endsWith("_dri.so"))
                static_cast<QList<QByteArray>*>(data)->append(name);
            return 0;
        },
        &drivers);
    int pinned = 0;
    for (const QByteArray& driver : drivers) {
        // NOLOAD: only what is loaded already; NODELETE: never unloaded. The handle's
        // reference is deliberately kept.
        if (dlopen(driver.constData(), RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE))
            ++pinned;
    }
    return pinned;
}

} // namespace tallix::GLDriverPin
