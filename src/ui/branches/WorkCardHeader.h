#pragma once
// The folded part of a work card, drawn as one button: what runs there (running cards), the
// title, the size bar, the cache line, the repository and branch, the reason, the tool marks
// with the meta line, and the fold chevron. One widget per card, so a lane of a thousand
// folded cards is a thousand of these and nothing more.
#include "core/appearance/AppearanceSource.h"
#include "core/branches/BoardText.h"
#include "core/domain/AIToolDescriptor.h"
#include "ui/drawing/TextBlock.h"

#include <QAbstractButton>
#include <QColor>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <array>
#include <optional>
#include <utility>

#include <QVariantAnimation>

namespace tallix {

class WorkCardHeader : public QAbstractButton {
    Q_OBJECT
  public:
    struct Content {
        std::optional<QString> running; // the running line, running cards only
        QString title;
        double share = 0;
        QColor barColour;
        std::optional<QString> cache;
        QString repository;
        std::optional<BoardText::Reason> reason;
        QStringList tools;
        QString meta;
        bool isExpanded = false;

        friend bool operator==(const Content&, const Content&) = default;
    };

    // What the rows are, top to bottom.
    enum class Line { running, title, bar, cache, repository, reason, meta };

    explicit WorkCardHeader(AppearanceSource* appearance, QWidget* parent = nullptr);

    const Content& content() const { return m_content; }
    // Relayouts and repaints only when it differs; the chevron springs when the fold changes
    // (and turns at once without animated).
    void setContent(Content content, bool animated = true);

    // The lines shown, in order, and the text of one (empty for the bar).
    QList<Line> lines() const;
    QString text(Line line) const;
    // Where a line lies at the current width.
    QRectF lineRect(Line line) const;
    // The chevron's turn: 0 folded, 1 open.
    double chevronTurn() const { return m_turn; }

    // How many lines' texts every header made anew since the process began: each is laid out
    // again, while a line whose text stays keeps what was laid out.
    static quint64 textsMade();

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

  protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

  private:
    struct Row {
        Line line;
        TextBlock text;
        QRectF rect;
        double height = 0;
    };
    void rebuildRows();
    void layOut(int width) const;
    void describe();

    AppearanceSource* m_appearance;
    Content m_content;
    QList<AIToolDescriptor> m_marks;
    mutable QList<Row> m_rows;
    mutable int m_laidOutWidth = -1;
    mutable int m_height = 0;
    // Heights at the last few widths layouts asked about, so asking again lays out nothing.
    mutable std::array<std::pair<int, int>, 4> m_heights{};
    mutable int m_nextHeight = 0;
    double m_turn = 0;
    QPointer<QVariantAnimation> m_turning;
};

} // namespace tallix
