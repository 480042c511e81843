#pragma once
// The wording for each supported tool on the settings page: where its reading comes
// from, what to do when it is not signed in or its sign-in expired, and the status
// line a LocalToolStatus becomes.
#include "core/domain/AIToolID.h"
#include "core/tools/LocalToolStatus.h"

#include <QList>
#include <QString>
#include <optional>

namespace tallix {

struct LocalToolGuidance {
    AIToolID id;
    QString source;      // shown after "Connected · "
    QString signInHint;  // when the tool is not signed in
    QString expiredHint; // when the sign-in has expired

    struct Presentation {
        QString text;
        // True for states that ask the user to act or report a problem.
        bool needsAttention = false;
        friend bool operator==(const Presentation&, const Presentation&) = default;
    };

    // ChatGPT, Claude, Cursor and Grok Build, in that order.
    static const QList<LocalToolGuidance>& supported();
    static std::optional<LocalToolGuidance> forTool(const AIToolID& id);

    Presentation presentation(const LocalToolStatus& status) const;
};

} // namespace tallix
