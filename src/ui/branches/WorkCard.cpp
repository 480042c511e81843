#include "ui/branches/WorkCard.h"
#include "core/branches/BoardText.h"
#include "core/branches/WorkCardText.h"
#include "ui/branches/BranchesViewModel.h"

#include <QApplication>
#include <QClipboard>

namespace tallix {

namespace {

bool sameInputs(const WorkCard::Inputs& a, const WorkCard::Inputs& b) {
    return a.kind == b.kind && a.isExpanded == b.isExpanded && a.tubeShare == b.tubeShare &&
           a.tubeColor == b.tubeColor && a.cacheBytes == b.cacheBytes;
}

// The local calendar day of a time, kept for the last time asked about: every card of one
// update asks about the same time.
QDate localDay(const QDateTime& now) {
    static QDateTime last;
    static QDate day;
    if (now != last) {
        last = now;
        day = now.toLocalTime().date();
    }
    return day;
}

quint64 redrawnCards = 0;

} // namespace

quint64 WorkCard::cardsRedrawn() {
    return redrawnCards;
}

WorkCard::WorkCard(BranchesViewModel* model, SharedWorkItem item, const Inputs& inputs, QWidget* parent)
    : CardSurface(model->appearance(), parent), m_model(model), m_item(std::move(item)), m_inputs(inputs),
      m_now(model->now()) {
    m_header = new WorkCardHeader(appearance());
    m_header->setContent(headerContent(), false);
    connect(m_header, &QAbstractButton::clicked, this, [this] { m_model->toggle(m_item->id); });
    setHeader(m_header);
    if (m_inputs.isExpanded)
        setExpanded(true, false);
}

WorkCardHeader::Content WorkCard::headerContent() const {
    WorkCardHeader::Content content;
    const bool running = m_inputs.kind.lane == WorkCardKind::Lane::running;
    if (running)
        content.running = BoardText::running(*m_item, m_now);
    content.title = m_item->workTitle();
    content.share = m_inputs.tubeShare;
    content.barColour = m_inputs.tubeColor;
    content.cache = WorkCardText::cacheSummary(*m_item, m_inputs.cacheBytes);
    content.repository = WorkCardText::repositoryLine(*m_item);
    content.reason = BoardText::reason(*m_item);
    content.tools = m_item->sessions.tools;
    content.meta = running ? WorkCardText::runningMeta(*m_item) : BoardText::meta(*m_item, m_now);
    content.isExpanded = m_inputs.isExpanded;
    return content;
}

WorkCardDetails::Content WorkCard::detailsContent() const {
    return WorkCardDetails::Content::make(*m_item, m_inputs.kind.lane, m_now, m_model->evidenceFor(*m_item),
                                          m_model->isDeleting(), m_copied);
}

void WorkCard::update(const SharedWorkItem& item, const Inputs& inputs) {
    const QDateTime& now = m_model->now();
    const bool itemChanged = !(item == m_item);
    // An equal row held anew lets the one held before go.
    m_item = item;
    const bool inputsChanged = !sameInputs(inputs, m_inputs);
    // Folded Needs a look and Safe to clear cards read the time by the day only.
    const bool timeChanged = now != m_now && (inputs.kind.lane == WorkCardKind::Lane::running ||
                                              m_inputs.isExpanded || localDay(now) != localDay(m_now));
    if (!itemChanged && !inputsChanged && !timeChanged) {
        m_now = now;
        if (m_details)
            m_details->setContent(detailsContent());
        return;
    }
    ++redrawnCards;
    const bool foldChanged = inputs.isExpanded != m_inputs.isExpanded;
    m_inputs = inputs;
    m_now = now;
    m_header->setContent(headerContent());
    if (foldChanged)
        setExpanded(m_inputs.isExpanded);
    if (m_details)
        m_details->setContent(detailsContent());
}

void WorkCard::refresh() {
    m_now = m_model->now();
    if (m_details)
        m_details->setContent(detailsContent());
}

QWidget* WorkCard::makeDetails() {
    WorkCardDetails::Actions actions;
    actions.loadEvidence = [this] { m_model->loadEvidence(*m_item); };
    actions.requestDelete = [this] { m_model->requestDelete(*m_item); };
    actions.copyCommands = [this] { copyCommands(); };
    actions.reveal = [this](const QString& path, std::function<void()> couldNotOpen) {
        m_model->reveal(path, std::move(couldNotOpen));
    };
    actions.openInTerminal = [this](const QString& path, std::function<void()> couldNotOpen) {
        m_model->openInTerminal(path, std::move(couldNotOpen));
    };
    m_details = new WorkCardDetails(detailsContent(), std::move(actions), appearance());
    return m_details;
}

void WorkCard::copyCommands() {
    const auto commands = m_item->commandsToRun();
    if (!commands)
        return;
    QApplication::clipboard()->setText(*commands);
    m_copied = true;
    if (m_details)
        m_details->setContent(detailsContent());
}

} // namespace tallix
