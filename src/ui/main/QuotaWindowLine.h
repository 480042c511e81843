#pragma once
// One limit window on a usage card: its type tag, a bar of the share left tinted by how
// little is left, and the whole percent left. Bar and text show what remains, not what
// was used.
#include "core/appearance/AppearanceSource.h"
#include "core/domain/QuotaWindowSnapshot.h"

#include <QColor>
#include <QString>
#include <QWidget>

class QLabel;

namespace tallix {

// A small linear bar painted from the left, on a faint track.
class QuotaBar : public QWidget {
    Q_OBJECT
  public:
    explicit QuotaBar(QWidget* parent = nullptr);

    void setValue(double remainingPercent, QColor tint);
    double value() const { return m_value; }
    QColor tint() const { return m_tint; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    double m_value = 0;
    QColor m_tint;
};

class QuotaWindowLine : public QWidget {
    Q_OBJECT
  public:
    // displayName: of the reading the line belongs to (also on its second window's line).
    QuotaWindowLine(const QuotaWindowSnapshot& window, const QString& toolName, const QString& displayName,
                    QWidget* parent = nullptr);

    // Dark red up to 10 % left, then the system red, orange, green, and blue above 60 %.
    static QColor tint(double remainingPercent, ColorScheme scheme);
    // The whole percent cut toward zero: "99% left" for 99.9.
    static QString percentText(double remainingPercent);
    // Lines of one card line their bars up on the widest tag.
    void setTagWidth(int width);

    QLabel* tagLabel() const { return m_tag; }
    QuotaBar* bar() const { return m_bar; }
    QLabel* percentLabel() const { return m_percent; }

  private:
    void applyTint();

    QuotaWindowSnapshot m_window;
    QLabel* m_tag;
    QuotaBar* m_bar;
    QLabel* m_percent;
};

} // namespace tallix
