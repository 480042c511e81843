#pragma once
// The cleanup sheet: it follows the store live. While a clearing or restore runs it shows
// what is done, how far it got and the row in hand, with Stop After Current Item (clearing
// only) and Hide (Escape), which leaves the run going. When the run has ended it shows the
// result (what was freed, what went wrong, git's lines as plain text to copy) with Restore
// Cleared Items and Done (Return), which drops the result. Window-modal.
#include "core/appearance/AppearanceSource.h"
#include "core/cleanup/CleanupProgressText.h"

#include <QDialog>
#include <QPointer>

#include <functional>
#include <optional>

class QLabel;
class QProgressBar;
class QPushButton;
class QScrollArea;
class QStackedWidget;

namespace tallix {

class BranchesStore;
class PlainTextView;
class SymbolLabel;

class CleanupProgressView : public QDialog {
    Q_OBJECT
  public:
    CleanupProgressView(BranchesStore* store, std::function<void()> close,
                        AppearanceSource* appearance = nullptr, QWidget* parent = nullptr);

    const CleanupProgressText& shown() const { return m_shown; }
    QString title() const;
    // The visible text of the body: the label and the lines under it.
    QString bodyLabel() const;
    QString resultText() const;
    QLabel* resultTextLabel() const { return m_resultText; }
    QProgressBar* bar() const { return m_bar; }
    // The first control (stop or restore; hidden when none) and the last (Hide or Done).
    QPushButton* firstButton() const { return m_first; }
    QPushButton* lastButton() const { return m_last; }
    // "Show in Files" for what stayed of a folder that could not be deleted whole, and the note
    // under it when nothing could open that folder.
    QPushButton* showLeftoverButton() const { return m_showLeftover; }
    QLabel* leftoverNote() const { return m_leftoverNote; }
    // How a folder left aside is shown (FolderActions::revealLeftAside by default); couldNotOpen
    // when nothing opened it.
    using Reveal = std::function<void(const QString& path, std::function<void()> couldNotOpen)>;
    void setReveal(Reveal reveal) { m_reveal = std::move(reveal); }

    // Escape hides while a run is under way, and does nothing otherwise.
    void reject() override;
    QSize sizeHint() const override;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    // The window's close button hides the sheet in every state; the result stays.
    void closeEvent(QCloseEvent* event) override;

  private:
    void refresh();
    void fitBody();
    void pressFirst();
    void pressLast();

    QPointer<BranchesStore> m_store;
    std::function<void()> m_close;
    AppearanceSource* m_appearance;
    CleanupProgressText m_shown;

    PlainTextView* m_title = nullptr;
    QStackedWidget* m_body = nullptr;
    SymbolLabel* m_progressLabel = nullptr;
    QProgressBar* m_bar = nullptr;
    PlainTextView* m_count = nullptr;
    PlainTextView* m_name = nullptr;
    SymbolLabel* m_resultLabel = nullptr;
    PlainTextView* m_freed = nullptr;
    QScrollArea* m_resultScroll = nullptr;
    QLabel* m_resultText = nullptr;
    PlainTextView* m_note = nullptr;
    SymbolLabel* m_idleLabel = nullptr;
    QPushButton* m_first = nullptr;
    QPushButton* m_last = nullptr;
    QPushButton* m_showLeftover = nullptr;
    QLabel* m_leftoverNote = nullptr;
    // The folder that nothing could open, while the result still offers it.
    std::optional<QString> m_unopened;
    Reveal m_reveal;
};

} // namespace tallix
