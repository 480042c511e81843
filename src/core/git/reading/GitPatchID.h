#pragma once
// One line of git patch-id: the id of a change's content and the commit that carries it.
#include <QString>

namespace tallix {

struct GitPatchID {
    QString patchID;
    QString commit;

    friend bool operator==(const GitPatchID&, const GitPatchID&) = default;
};

} // namespace tallix
