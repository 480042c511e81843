#pragma once
// Lays its widgets out in a row when the row fits the width it is given (each at its
// natural width), otherwise in a column: the first arrangement that fits.
#include <QLayout>
#include <QList>

namespace tallix {

class FirstFitLayout : public QLayout {
    Q_OBJECT
  public:
    explicit FirstFitLayout(int spacing = 6, QWidget* parent = nullptr);
    ~FirstFitLayout() override;

    // Whether the items stand in a row at that width.
    bool fitsInRow(int width) const;

    void addItem(QLayoutItem* item) override;
    int count() const override { return int(m_items.size()); }
    QLayoutItem* itemAt(int index) const override { return m_items.value(index); }
    QLayoutItem* takeAt(int index) override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    void setGeometry(const QRect& rect) override;
    Qt::Orientations expandingDirections() const override { return {}; }

  private:
    int rowWidth() const;
    int rowHeight() const;
    int columnHeight() const;

    QList<QLayoutItem*> m_items;
    int m_gap;
};

} // namespace tallix
