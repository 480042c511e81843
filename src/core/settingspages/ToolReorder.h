#pragma once
// The rules of moving tool rows within their section: by dragging one row over the others,
// and by "Move Up" and "Move Down". The widgets only report what the pointer or the menu did.
#include "core/domain/AIToolID.h"

#include <QList>
#include <QUuid>

#include <optional>

namespace tallix {

enum class ToolReorderSection { local, remote };

// The row being dragged; at most one on the whole page.
struct DraggedTool {
    AIToolID id;
    ToolReorderSection section = ToolReorderSection::local;
    QUuid token; // new for every drag, so one drag is told from the next drag of the same row

    friend bool operator==(const DraggedTool&, const DraggedTool&) = default;
};

namespace ToolReorder {

struct Neighbours {
    std::optional<AIToolID> previous;
    std::optional<AIToolID> next;
};

// The rows before and after `id` among the section's rows (none when it is absent).
Neighbours neighbours(const AIToolID& id, const QList<AIToolID>& among);

// The move to make when the pointer carrying `dragged` enters the row `target` of
// `section`: the dragged tool onto the target, only within the section the drag started in.
std::optional<AIToolID> moveOnEnter(const std::optional<DraggedTool>& dragged, const AIToolID& target,
                                    ToolReorderSection section);

// A row is drawn dimmed while a tool of its id is dragged, from either section.
bool isDimmed(const std::optional<DraggedTool>& dragged, const AIToolID& row);

inline constexpr double dimmedOpacity = 0.55;

} // namespace ToolReorder

} // namespace tallix
