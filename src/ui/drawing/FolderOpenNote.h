#pragma once
// Under a control that asked the desktop to open a folder, once nothing could: what did not
// open and where the folder is, as plain text to select and copy. Hidden until it says so.
#include <QFont>
#include <QLabel>

#include <functional>

namespace tallix {

class FolderOpenNote : public QLabel {
    Q_OBJECT
  public:
    explicit FolderOpenNote(const QFont& font, QWidget* parent = nullptr);

    // Shows the message (FolderOpenFailure::message()).
    void say(const QString& message);

    // Hides the note of an earlier try; the call returned says the message, unless the note
    // went meanwhile (the details may have folded away by the time the desktop answers).
    std::function<void()> sayIfNotOpened(QString message);
};

} // namespace tallix
