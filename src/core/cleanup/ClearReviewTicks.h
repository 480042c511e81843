#pragma once
// The ticks of a clear review by each row's place in it: every row's group and tick, and the
// counts and sizes the sheet says of them, kept as ticks change. A review of tens of thousands
// opens on one read of its rows, and a tick, of a row or of a whole group, costs the rows it
// changes: no set of their ids is made or looked up, and no row is read again to be counted.
#include "core/branches/ByteSum.h"
#include "core/branches/ClearGroup.h"
#include "core/branches/ClearSelection.h"
#include "core/branches/WorkRows.h"

#include <QDateTime>
#include <QList>

#include <array>
#include <optional>
#include <vector>

namespace tallix {

class ClearReviewTicks {
  public:
    // The rows ticked as the review opens: every row but the folders used in the 3 days before
    // it (ClearSelection's defaults), with a group exactly that group's rows, or the rows a
    // selection names (ids matching no row are ignored). Read as the rows are sorted into groups.
    struct Start {
        std::optional<ClearGroup> only;
        std::optional<ClearSelection> named;

        Start() = default;
        explicit Start(std::optional<ClearGroup> only) : only(only) {}
        Start(ClearSelection named) : named(std::move(named)) {}
        bool ticks(const WorkItem& item, ClearGroup group) const;

        friend bool operator==(const Start&, const Start&) = default;
    };

    ClearReviewTicks() = default;
    // The rows' groups at now and their ticks as they start, in one read of the rows.
    ClearReviewTicks(const WorkRows& rows, const Start& start, const QDateTime& now);

    const WorkRows& rows() const { return m_rows; }
    // The groups that have rows, in allClearGroups' order.
    QList<ClearGroup> groups() const;
    qsizetype count(ClearGroup group) const { return m_groups[index(group)].rows; }
    // The places of the group's rows, in the rows' order.
    std::vector<qsizetype> places(ClearGroup group) const;
    // The measured sizes of the group's rows, as ClearReviewText::groupTotal sums them.
    qint64 total(ClearGroup group) const { return m_groups[index(group)].total.value(); }

    bool isTicked(qsizetype place) const { return (m_places[size_t(place)] & tickedBit) != 0; }
    // true when every row of the group is ticked, false when none is (or it has none), nothing
    // when some are: the mixed state of a group checkbox.
    std::optional<bool> state(ClearGroup group) const;
    qsizetype tickedRows() const { return m_tickedRows; }
    // The measured sizes of the ticked rows; unmeasured rows add nothing.
    qint64 tickedBytes() const { return m_tickedBytes.value(); }
    void set(qsizetype place, bool ticked);
    void setGroup(ClearGroup group, bool ticked);
    // The ticked rows, in the rows' order.
    WorkRows ticked() const;

  private:
    struct Group {
        qsizetype rows = 0;
        qsizetype ticked = 0;
        ByteSum::Total total;
    };
    static constexpr quint8 tickedBit = 0x80;
    static size_t index(ClearGroup group) { return size_t(group); }
    ClearGroup groupAt(qsizetype place) const { return ClearGroup(m_places[size_t(place)] & ~tickedBit); }

    WorkRows m_rows;
    // By place: the row's group, and tickedBit while it is ticked.
    std::vector<quint8> m_places;
    std::array<Group, allClearGroups.size()> m_groups;
    qsizetype m_tickedRows = 0;
    ByteSum::Total m_tickedBytes;
};

} // namespace tallix
