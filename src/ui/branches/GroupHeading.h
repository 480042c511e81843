#pragma once
// The heading of a lane or row group: its title, its count in the secondary style and, at
// the trailing edge, its byte total; one accessible header element. Without a byte total
// (the Running lane) the title and count stand alone.
#include "core/appearance/AppearanceSource.h"

#include <QWidget>

#include <optional>

class QHBoxLayout;

namespace tallix {

class PlainTextView;

class GroupHeading : public QWidget {
    Q_OBJECT
  public:
    GroupHeading(const QString& title, qsizetype count, std::optional<qint64> bytes,
                 AppearanceSource* appearance = nullptr, QWidget* parent = nullptr);

    void set(qsizetype count, std::optional<qint64> bytes);
    // The count and, at the trailing edge, an amount as the heading's rows word it (none: blank).
    void setAmount(qsizetype count, const std::optional<QString>& amount);
    QString title() const;
    QString countText() const;
    QString bytesText() const;
    // The row for buttons after the heading (the Safe to clear lane's "Clear…").
    QHBoxLayout* row() const { return m_row; }

  private:
    void describe();

    QHBoxLayout* m_row;
    PlainTextView* m_title;
    PlainTextView* m_count;
    PlainTextView* m_bytes;
};

} // namespace tallix
