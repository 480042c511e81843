#pragma once
// Under a control that asked the desktop to open a folder, once nothing could: what did not
// open and where the folder is, as plain text to select and copy. Hidden until it says so.
#include <QFont>
#include <QLabel>

namespace tallix {

class FolderOpenNote : public QLabel {
    Q_OBJECT
  public:
    explicit FolderOpenNote(const QFont& font, QWidget* parent = nullptr);

    // Shows the message (FolderOpenFailure::message()).
    void say(const QString& message);
};

} // namespace tallix
