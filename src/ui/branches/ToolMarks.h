#pragma once
// The marks of the AI tools whose sessions worked on a row, painted in a row of 11-point
// icons 2 points apart; names without a mark are left out of the row but kept in its
// spoken label ("Worked on by …").
#include "core/appearance/AppearanceSource.h"
#include "core/domain/AIToolDescriptor.h"

#include <QList>
#include <QPointF>
#include <QString>
#include <QStringList>

#include <optional>

class QPainter;

namespace tallix::ToolMarks {

inline constexpr double iconSize = 11;
inline constexpr double spacing = 2;

QList<AIToolDescriptor> descriptors(const QStringList& tools);
double width(qsizetype count);
// The icons from left, centred on the line at centreY.
void paint(QPainter& painter, double left, double centreY, const QList<AIToolDescriptor>& marks,
           ColorScheme scheme);
// The tool's name under x (from the row's left edge), for its help tag.
std::optional<QString> nameAt(double x, const QList<AIToolDescriptor>& marks);

// The tools' pictures are read once and kept; forgetting them reads them again on next use
// (an application installed meanwhile shows its own).
void forgetPictures();

} // namespace tallix::ToolMarks
