#include "ui/branches/ToolMarks.h"
#include "core/branches/WorkCardText.h"
#include "ui/drawing/SystemColors.h"
#include "ui/icons/AIToolIcon.h"

#include <QHash>
#include <QImage>
#include <QPainter>

namespace tallix::ToolMarks {

namespace {

QHash<QString, std::optional<QImage>>& pictures() {
    static QHash<QString, std::optional<QImage>> cache;
    return cache;
}

const std::optional<QImage>& picture(const AIToolDescriptor& tool) {
    auto& cache = pictures();
    auto found = cache.find(tool.id.rawValue);
    if (found == cache.end())
        found = cache.insert(tool.id.rawValue, AIToolIcon::monochromeImage(tool));
    return *found;
}

} // namespace

QList<AIToolDescriptor> descriptors(const QStringList& tools) {
    return WorkCardText::toolMarks(tools);
}

double width(qsizetype count) {
    return count <= 0 ? 0 : count * iconSize + (count - 1) * spacing;
}

void paint(QPainter& painter, double left, double centreY, const QList<AIToolDescriptor>& marks,
           ColorScheme scheme) {
    const AIToolIcon::Style style{SystemColors::primary(scheme), false, std::nullopt,
                                  SystemColors::windowBackground(scheme)};
    double x = left;
    for (const AIToolDescriptor& tool : marks) {
        AIToolIcon::paint(painter, QRectF(x, centreY - iconSize / 2, iconSize, iconSize), tool, picture(tool),
                          style);
        x += iconSize + spacing;
    }
}

std::optional<QString> nameAt(double x, const QList<AIToolDescriptor>& marks) {
    if (x < 0)
        return std::nullopt;
    const auto index = qsizetype(x / (iconSize + spacing));
    if (index >= marks.size() || x - index * (iconSize + spacing) > iconSize)
        return std::nullopt;
    return marks.at(index).name;
}

void forgetPictures() {
    pictures().clear();
}

} // namespace tallix::ToolMarks
