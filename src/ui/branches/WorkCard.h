#pragma once
// The fold-out card of one row: folded, a header of what the row is, where it lives, how big
// it is and why it matters; open, its details below a divider. Its inputs come from the
// caller at every change and only what differs is redrawn; the one state of its own is
// whether its commands were copied ("Copied" stays for the card's life).
#include "core/branches/SharedWorkItem.h"
#include "core/branches/WorkEvidence.h"
#include "core/git/WorkItem.h"
#include "ui/branches/CardSurface.h"
#include "ui/branches/WorkCardDetails.h"
#include "ui/branches/WorkCardHeader.h"
#include "ui/branches/WorkCardKind.h"

#include <QColor>
#include <QDateTime>
#include <QPointer>

#include <optional>

namespace tallix {

class BranchesViewModel;

class WorkCard : public CardSurface {
    Q_OBJECT
  public:
    struct Inputs {
        WorkCardKind kind;
        bool isExpanded = false;
        double tubeShare = 0;
        QColor tubeColor;
        std::optional<qint64> cacheBytes;
    };

    // The model gives the time, the evidence, the clearing flag and the actions.
    // The card shares the row.
    WorkCard(BranchesViewModel* model, SharedWorkItem item, const Inputs& inputs, QWidget* parent = nullptr);

    const WorkItem& item() const { return *m_item; }
    const Inputs& inputs() const { return m_inputs; }
    bool copied() const { return m_copied; }
    WorkCardHeader* header() const { return m_header; }
    WorkCardDetails* detailsView() const { return m_details; }

    // Takes the row and inputs again and the model's time, evidence and clearing flag;
    // redraws only what changed.
    void update(const SharedWorkItem& item, const Inputs& inputs);
    // The model's evidence, clearing flag or time changed.
    void refresh();

    // How many times an update found something changed and drew a card's header again, since
    // the process began.
    static quint64 cardsRedrawn();

  protected:
    QWidget* makeDetails() override;

  private:
    WorkCardHeader::Content headerContent() const;
    WorkCardDetails::Content detailsContent() const;
    void copyCommands();

    BranchesViewModel* m_model;
    SharedWorkItem m_item;
    Inputs m_inputs;
    QDateTime m_now;
    bool m_copied = false;
    WorkCardHeader* m_header;
    QPointer<WorkCardDetails> m_details;
};

} // namespace tallix
