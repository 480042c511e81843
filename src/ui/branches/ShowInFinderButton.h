#pragma once
// A link-sized "Show in Files" button that shows a row's folder in the file manager, or the
// repository behind a branch that has no folder of its own; no button (and no space) when
// neither is there. The repository's existence is checked on the thread pool, so a hung
// mount never stalls the window; until the answer comes the button stays hidden. When
// nothing could open the folder it says so (couldNotOpen), for the row to show.
#include "core/appearance/AppearanceSource.h"
#include "core/git/WorkItem.h"

#include <QAbstractButton>
#include <QString>

#include <functional>
#include <optional>

namespace tallix {

class ShowInFinderButton : public QAbstractButton {
    Q_OBJECT
  public:
    struct Target {
        QString path;
        QString help;

        friend bool operator==(const Target&, const Target&) = default;
    };

    using Exists = std::function<bool(const QString& path)>;
    // Shows the path in the file manager; couldNotOpen, at once or later, when nothing could.
    using Reveal = std::function<void(const QString& path, std::function<void()> couldNotOpen)>;

    ShowInFinderButton(const WorkItem& item, Reveal reveal, AppearanceSource* appearance = nullptr,
                       QWidget* parent = nullptr);

    // Works the target out again (the repository check runs anew).
    void setItem(const WorkItem& item);
    const std::optional<Target>& target() const { return m_target; }

    // The target by the rules: a worktree folder the facts say exists and is readable; else
    // the repository's folder when exists says it is there; else none. exists is called
    // only for the repository.
    static std::optional<Target> target(const WorkItem& item, const Exists& exists);
    // The worktree folder when the facts offer it; no disk access.
    static std::optional<Target> folderTarget(const WorkItem& item);
    // The repository's folder: its id without a trailing "/.git".
    static QString repositoryPath(const WorkItem& item);

    QSize sizeHint() const override;

  signals:
    // The target was worked out (after the pool's answer for a repository).
    void targetChanged();
    // A click found nothing to open the folder at path.
    void couldNotOpen(const QString& path);

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    void apply(std::optional<Target> target);

    Reveal m_reveal;
    AppearanceSource* m_appearance;
    std::optional<Target> m_target;
    quint64 m_generation = 0;
};

} // namespace tallix
