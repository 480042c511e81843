#pragma once
// One AI tool's card in the usage overview: its symbol and name, then one row per reading
// with a line per limit window. A reading's name stands under the tool's name when the card
// has one reading, and above each row when it has several.
#include "core/domain/QuotaSnapshot.h"

#include <QFrame>
#include <QList>

class QVBoxLayout;

namespace tallix {

class MainQuotaTool : public QFrame {
    Q_OBJECT
  public:
    // snapshots: all of one tool, in the order to show; none shows an empty card.
    explicit MainQuotaTool(QList<QuotaSnapshot> snapshots, QWidget* parent = nullptr);

    const QList<QuotaSnapshot>& snapshots() const { return m_snapshots; }
    // The height of the content at its natural size, rounded up to a whole pixel.
    int naturalContentHeight() const;
    // Every card of a grid grows its content to the tallest one's.
    void setContentHeight(int height);
    int contentHeight() const { return m_contentHeight; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QList<QuotaSnapshot> m_snapshots;
    QWidget* m_content = nullptr;
    int m_contentHeight = 0;
};

} // namespace tallix
