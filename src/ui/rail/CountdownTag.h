#pragma once
// The capsule under a quota row's ring that counts down to one window's reset ("5H", "NOW"),
// optionally with the reset credits left ("3r"). It shows the text for the time it was last
// given; the row that holds it passes a new time once a minute while it is on screen.
#include "core/appearance/AppearanceSource.h"
#include "core/usage/QuotaSeverity.h"

#include <QDateTime>
#include <QFont>
#include <QImage>
#include <QWidget>

#include <optional>

namespace tallix {

class CountdownTag : public QWidget {
    Q_OBJECT
  public:
    struct Content {
        std::optional<QDateTime> resetAt;
        std::optional<int> credits; // shown only when above 0
        bool isCondensed = false;   // the smaller form, two tags side by side
        QuotaSeverity severity = QuotaSeverity::abundant;
    };

    explicit CountdownTag(AppearanceSource* appearance, QWidget* parent = nullptr);

    void setContent(const Content& content, const QDateTime& now);
    void setNow(const QDateTime& now);
    const Content& content() const { return m_content; }

    // The countdown ("5H"), its spoken form, the badge ("3r") and the spoken credits.
    QString text() const { return m_text; }
    QString spokenLabel() const { return m_spokenLabel; }
    QString badgeText() const;
    QString accessibleValue() const;

    QSize sizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    void refreshTexts();
    void paintContent(QPainter& painter, qreal ratio) const;
    QFont textFont() const;
    QFont badgeFont() const;
    double padding() const { return m_content.isCondensed ? 3 : 6; }
    double spacing() const { return m_content.isCondensed ? 1 : 2; }
    int tagHeight() const { return m_content.isCondensed ? 16 : 20; }

    AppearanceSource* m_appearance;
    Content m_content;
    QDateTime m_now;
    QString m_text;
    QString m_spokenLabel;
    // The drawn tag, kept until its text, content, colours or pixel ratio change.
    QImage m_picture;
};

} // namespace tallix
