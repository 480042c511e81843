#pragma once
// The small pieces the resources and cleanup views are built of: texts shown literally in a
// tint of the current scheme, symbols as icons, and push buttons that answer to no Return
// key unless told to (a sheet's Return is never a destructive button).
#include "core/appearance/AppearanceSource.h"
#include "ui/drawing/PlainTextView.h"

#include <QColor>
#include <QFont>
#include <QIcon>
#include <QPushButton>
#include <QString>

class QLabel;

namespace tallix::CleanupKit {

enum class Tint { primary, secondary, orange, accent };

// The colour of a text in the tint: orange and the accent made readable on the window.
QColor colour(Tint tint, ColorScheme scheme);
// The colour of a symbol in the tint: orange and the accent as they are.
QColor markColour(Tint tint, ColorScheme scheme);
PlainTextView::Colour colourOf(Tint tint);

// maxLines 0: as many as the text needs.
PlainTextView* text(const QString& text, const QFont& font, Tint tint, AppearanceSource* appearance,
                    int maxLines = 0, Qt::TextElideMode elide = Qt::ElideRight);
void setText(PlainTextView* view, const QString& text);

// The system font at a point size (the desktop's scale applied), weight and, when rounded is
// asked, the desktop's rounded face when there is one.
QFont font(double points, QFont::Weight weight, bool rounded = false);

QIcon symbol(const QString& name, const QColor& colour, int side = 16);

// For when nothing on the desktop could open a folder that Show in Files asked for: says so,
// with the folder's path as plain text to select and copy. Hidden until shown.
QLabel* noFileManagerNote(const QString& folder);

// A push button showing its title literally, neither default nor auto-default.
QPushButton* button(const QString& title, QWidget* parent = nullptr);
void setTitle(QAbstractButton* button, const QString& title);
// Draws the button in these colours, its title kept readable (4.5:1 at least) on its fill in
// every state; disabled it turns grey. An invalid background keeps the palette's bezel colour
// and tints only the title.
void tint(QPushButton* button, const QColor& background, const QColor& text);
// The title as shown, "&&" read back as "&".
QString title(const QAbstractButton* button);

} // namespace tallix::CleanupKit
