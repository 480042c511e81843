#pragma once
// One storage folder of an AI or developer tool under the storage paperweight: its name,
// a bar of its share, its kind and size; unfolded, where it is and a button that shows it
// in the file manager, with a note under it when nothing could. The page owns the fold: a
// click on the header only calls toggle.
#include "core/appearance/AppearanceSource.h"
#include "core/git/ToolStorageEntry.h"

#include <QDir>
#include <QPointer>
#include <QString>
#include <QVariantAnimation>
#include <QWidget>

#include <functional>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace tallix {

class FoldChevron;
class PaperweightRowBar;
class PlainButton;
class PlainTextView;

class PaperweightToolStorageRow : public QWidget {
    Q_OBJECT
  public:
    // Shows a path in the file manager, the desktop's by default; couldNotOpen is called, at
    // once or later, when nothing could open it.
    using Reveal = std::function<void(const QString& path, std::function<void()> couldNotOpen)>;

    PaperweightToolStorageRow(ToolStorageEntry entry, double share, bool isExpanded,
                              std::function<void()> toggle, AppearanceSource* appearance = nullptr,
                              QWidget* parent = nullptr);

    const ToolStorageEntry& entry() const { return m_entry; }
    bool isExpanded() const { return m_isExpanded; }
    // Redraws only what changed; unfolding builds the details, folding drops them.
    void set(const ToolStorageEntry& entry, double share, bool isExpanded);
    void setReveal(Reveal reveal) { m_reveal = std::move(reveal); }

    PlainButton* header() const { return m_header; }
    PaperweightRowBar* bar() const { return m_bar; }
    // The details while unfolded, else null.
    QWidget* details() const { return m_details; }

    // "Rebuildable", "Your history", "Tool runtime", "Review first".
    static QString kindLabel(ToolStorageKind kind);
    // The path with the home folder as "~"; "Managed by the system" without one.
    static QString displayPath(const ToolStorageEntry& entry, const QString& home = QDir::homePath());
    // The header's accessible name and value.
    static QString accessibleName(const ToolStorageEntry& entry);
    static QString accessibleValue(const ToolStorageEntry& entry, bool isExpanded);

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    void updateHeader();
    void buildDetails();

    ToolStorageEntry m_entry;
    double m_share;
    bool m_isExpanded;
    std::function<void()> m_toggle;
    AppearanceSource* m_appearance;
    Reveal m_reveal;

    QVBoxLayout* m_layout;
    PlainButton* m_header;
    PlainTextView* m_name;
    FoldChevron* m_chevron;
    PaperweightRowBar* m_bar;
    PlainTextView* m_kind;
    PlainTextView* m_size;
    QPointer<QWidget> m_details;
    QPointer<QVariantAnimation> m_fold;
};

} // namespace tallix
