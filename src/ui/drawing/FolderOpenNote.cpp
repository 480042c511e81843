#include "ui/drawing/FolderOpenNote.h"

#include <QPointer>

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

std::function<void()> FolderOpenNote::sayIfNotOpened(QString message) {
    hide();
    return [note = QPointer<FolderOpenNote>(this), message = std::move(message)] {
        if (note)
            note->say(message);
    };
}

} // namespace tallix
