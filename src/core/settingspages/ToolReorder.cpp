#include "core/settingspages/ToolReorder.h"

namespace tallix::ToolReorder {

Neighbours neighbours(const AIToolID& id, const QList<AIToolID>& among) {
    const qsizetype index = among.indexOf(id);
    if (index < 0)
        return {};
    Neighbours result;
    if (index > 0)
        result.previous = among[index - 1];
    if (index + 1 < among.size())
        result.next = among[index + 1];
    return result;
}

std::optional<AIToolID> moveOnEnter(const std::optional<DraggedTool>& dragged, const AIToolID& target,
                                    ToolReorderSection section) {
    if (!dragged || dragged->section != section || dragged->id == target)
        return std::nullopt;
    return dragged->id;
}

bool isDimmed(const std::optional<DraggedTool>& dragged, const AIToolID& row) {
    return dragged && dragged->id == row;
}

} // namespace tallix::ToolReorder
