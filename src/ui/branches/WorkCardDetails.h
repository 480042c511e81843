#pragma once
// The open part of a work card: what runs in the folder (running cards), the commits and
// files not yet safe (Needs a look cards), why the row stands where it does, the sessions
// that used it, its folder, and the actions that apply, with a note under them when nothing
// could open the folder. Rebuilt only when what it shows changes, keeping keyboard focus on
// the same action.
#include "core/appearance/AppearanceSource.h"
#include "core/branches/WorkCardText.h"
#include "core/branches/WorkEvidence.h"
#include "core/git/WorkItem.h"
#include "core/system/FolderOpenFailure.h"
#include "ui/branches/WorkCardKind.h"

#include <QDateTime>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

class QVBoxLayout;

namespace tallix {

class FolderOpenNote;

class WorkCardDetails : public QWidget {
    Q_OBJECT
  public:
    struct Content {
        WorkCardKind::Lane lane = WorkCardKind::Lane::look;
        // Running cards.
        QStringList processLines;
        QString runningNote;
        // Needs a look cards: whether commits and files are shown (and asked for).
        bool showsEvidence = false;
        std::optional<WorkEvidence> evidence;
        QString commitsTitle;
        // Needs a look and Safe to clear cards.
        std::optional<WorkCardText::Explanation> explanation;
        std::optional<QString> sessions;
        std::optional<QString> folderLine;
        QString folderPath;
        WorkCardText::Actions actions;
        std::optional<QString> commands;
        bool isDeleting = false;
        bool copied = false;

        static Content make(const WorkItem& item, WorkCardKind::Lane lane, const QDateTime& now,
                            const WorkEvidence* evidence, bool isDeleting, bool copied);

        friend bool operator==(const Content&, const Content&) = default;
    };

    struct Actions {
        std::function<void()> loadEvidence;
        std::function<void()> requestDelete;
        std::function<void()> copyCommands;
        // Show in Files and Open in Terminal; couldNotOpen, at once or later, when nothing
        // could open the folder.
        using FolderAction = std::function<void(const QString& path, std::function<void()> couldNotOpen)>;
        FolderAction reveal;
        FolderAction openInTerminal;
    };

    WorkCardDetails(Content content, Actions actions, AppearanceSource* appearance,
                    QWidget* parent = nullptr);

    const Content& content() const { return m_content; }
    void setContent(Content content);

  private:
    void build();
    void open(const Actions::FolderAction& action, FolderOpenFailure::Kind kind);
    void showFailure(const FolderOpenFailure& failure);

    Content m_content;
    Actions m_actions;
    AppearanceSource* m_appearance;
    QVBoxLayout* m_column;
    // What last failed to open, kept across rebuilds while the folder is the same.
    std::optional<FolderOpenFailure> m_failure;
    QPointer<FolderOpenNote> m_note;
};

} // namespace tallix
