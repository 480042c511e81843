#pragma once
// One place with live AI sessions: the branch (or the first session's title) with the place's
// memory, a line of where it is with its processes and ports, and the first session's phase
// light and text with how many more sessions share the place. Names come from outside and
// are drawn as plain text, cut in the middle or at the end to fit.
#include "core/appearance/AppearanceSource.h"
#include "core/livework/LiveWorkPlace.h"

#include <QColor>
#include <QString>
#include <QWidget>

#include <optional>

namespace tallix {

class LivePlaceRow : public QWidget {
    Q_OBJECT
  public:
    struct Lines {
        QString symbol; // "arrow.triangle.branch" beside a branch line, else "folder"
        QString header; // the branch line, else the first session's title
        std::optional<QString> memory;
        QString detail; // may be empty: no second line
        QString sessionText;
        qsizetype moreSessions = 0;
        std::optional<QColor> phaseColour; // none for an idle session
    };

    static Lines lines(const LiveWorkPlace& place, bool showsTool);
    // The tool (when shown), the phase title, and the title when the header shows the branch.
    static QString sessionText(const LiveSessionWork& first, bool showsTool);

    LivePlaceRow(const LiveWorkPlace& place, bool showsTool, AppearanceSource* appearance,
                 QWidget* parent = nullptr);

    const Lines& content() const { return m_lines; }
    // The texts as drawn at the current width: header, detail, session text.
    QStringList shownTexts() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    struct Layout {
        QRectF symbol, header, memory, detail, dot, session, more;
    };
    Layout layoutFor(double width) const;
    double lineHeight() const;

    Lines m_lines;
    AppearanceSource* m_appearance;
};

} // namespace tallix
