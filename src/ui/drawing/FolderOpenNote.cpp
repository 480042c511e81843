#include "ui/drawing/FolderOpenNote.h"

namespace tallix {

FolderOpenNote::FolderOpenNote(const QFont& font, QWidget* parent) : QLabel(parent) {
    setObjectName(QStringLiteral("folderOpenNote"));
    // A path is outside text.
    setTextFormat(Qt::PlainText);
    setWordWrap(true);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    setFont(font);
    setVisible(false);
}

void FolderOpenNote::say(const QString& message) {
    setText(message);
    setVisible(true);
}

} // namespace tallix
