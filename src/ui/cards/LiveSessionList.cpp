#include "ui/cards/LiveSessionList.h"
#include "ui/cards/LivePlaceRow.h"

#include <QScrollArea>
#include <QVBoxLayout>

namespace tallix {

LiveSessionList::LiveSessionList(const QList<LiveSessionWork>& sessions, int visibleRows, bool showsTool,
                                 AppearanceSource* appearance, QWidget* parent)
    : QWidget(parent), m_places(LiveWorkPlace::places(sessions)) {
    setAttribute(Qt::WA_TranslucentBackground);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);

    auto* list = new QVBoxLayout();
    list->setContentsMargins(0, 0, 0, 0);
    list->setSpacing(rowSpacing);
    for (const LiveWorkPlace& place : m_places) {
        auto* row = new LivePlaceRow(place, showsTool, appearance);
        m_rows.append(row);
        list->addWidget(row);
    }

    if (visibleRows >= m_places.size()) {
        outer->addLayout(list);
        return;
    }
    m_scrollArea = new QScrollArea(this);
    m_scrollArea->setFrameShape(QFrame::NoFrame);
    m_scrollArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scrollArea->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_scrollArea->setWidgetResizable(true);
    m_scrollArea->setFocusPolicy(Qt::NoFocus);
    m_scrollArea->setFixedHeight(scrollHeight(visibleRows));
    m_scrollArea->setAttribute(Qt::WA_TranslucentBackground);
    m_scrollArea->viewport()->setAutoFillBackground(false);
    auto* inner = new QWidget();
    inner->setAutoFillBackground(false);
    inner->setAttribute(Qt::WA_TranslucentBackground);
    // Room for the scroll bar beside the rows.
    list->setContentsMargins(0, 0, 10, 0);
    list->addStretch();
    inner->setLayout(list);
    m_scrollArea->setWidget(inner);
    outer->addWidget(m_scrollArea);
}

} // namespace tallix
