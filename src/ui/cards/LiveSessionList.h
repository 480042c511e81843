#pragma once
// The live sessions grouped by place, one row per place. More places than visibleRows scroll
// in a box of visibleRows × 52 + 20 points.
#include "core/appearance/AppearanceSource.h"
#include "core/livework/LiveWorkPlace.h"

#include <QList>
#include <QWidget>

class QScrollArea;

namespace tallix {

class LivePlaceRow;

class LiveSessionList : public QWidget {
    Q_OBJECT
  public:
    static constexpr int rowSpacing = 9;

    static int scrollHeight(int visibleRows) { return visibleRows * 52 + 20; }

    LiveSessionList(const QList<LiveSessionWork>& sessions, int visibleRows, bool showsTool,
                    AppearanceSource* appearance, QWidget* parent = nullptr);

    const QList<LiveWorkPlace>& places() const { return m_places; }
    // The scroll box; null when every place shows.
    QScrollArea* scrollArea() const { return m_scrollArea; }
    const QList<LivePlaceRow*>& rows() const { return m_rows; }

  private:
    QList<LiveWorkPlace> m_places;
    QScrollArea* m_scrollArea = nullptr;
    QList<LivePlaceRow*> m_rows;
};

} // namespace tallix
