#include "ui/main/standins/CleanupSheets.h"

#include "core/branches/BranchesPresentation.h"
#include "core/branchesstore/BranchesStore.h"
#include "core/format/Formatting.h"
#include "ui/settings/SettingsStyle.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace tallix {

ReviewSheetBase::ReviewSheetBase(const QString& title, QList<WorkItem> items, QSet<QString> chosen,
                                 const QDateTime& now, Confirm confirm, std::function<void()> cancel,
                                 QWidget* parent)
    : QDialog(parent), m_items(std::move(items)), m_chosen(std::move(chosen)) {
    setWindowModality(Qt::WindowModal);
    setWindowTitle(title);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(SettingsStyle::label(title, SettingsStyle::Size::title3));
    for (const WorkItem& item : std::as_const(m_items)) {
        auto* tick = new QCheckBox(SettingsStyle::buttonText(item.displayName()));
        tick->setObjectName(QStringLiteral("tick:") + item.id);
        tick->setChecked(m_chosen.contains(item.id));
        connect(tick, &QCheckBox::toggled, this, [this, id = item.id](bool on) { setChosen(id, on); });
        layout->addWidget(tick);
        for (const QString& caution : BranchesPresentation::cautions(item, now))
            layout->addWidget(SettingsStyle::label(caution, SettingsStyle::Size::caption,
                                                   SettingsStyle::Tint::secondary, true));
    }
    auto* buttons = new QDialogButtonBox;
    m_cancel = buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    m_confirm = buttons->addButton(QStringLiteral("Clear"), QDialogButtonBox::DestructiveRole);
    connect(m_cancel, &QPushButton::clicked, this, [cancel = std::move(cancel)] {
        if (cancel)
            cancel();
    });
    connect(m_confirm, &QPushButton::clicked, this, [this, confirm = std::move(confirm)] {
        if (confirm)
            confirm(chosenItems());
    });
    layout->addWidget(buttons);
}

void ReviewSheetBase::setChosen(const QString& id, bool isChosen) {
    if (isChosen)
        m_chosen.insert(id);
    else
        m_chosen.remove(id);
}

QList<WorkItem> ReviewSheetBase::chosenItems() const {
    QList<WorkItem> items;
    for (const WorkItem& item : m_items)
        if (m_chosen.contains(item.id))
            items.append(item);
    return items;
}

ClearReviewSheet::ClearReviewSheet(const ClearReviewRequest& request, const std::optional<DiskSpace>&,
                                   Confirm confirm, std::function<void()> cancel, QWidget* parent)
    : ReviewSheetBase(QStringLiteral("Review what to clear"), request.items, request.selection.chosen,
                      request.now, std::move(confirm), std::move(cancel), parent),
      m_request(request) {
    setObjectName(QStringLiteral("clearReview"));
}

DeleteReviewView::DeleteReviewView(const DeleteReviewRequest& request, Confirm confirm,
                                   std::function<void()> cancel, QWidget* parent)
    : ReviewSheetBase(QStringLiteral("Delete"), request.items,
                      CleanupReview::deleteTicks(request.items, QDateTime::currentDateTimeUtc()),
                      QDateTime::currentDateTimeUtc(), std::move(confirm), std::move(cancel), parent),
      m_request(request) {
    setObjectName(QStringLiteral("deleteReview"));
}

CleanupProgressView::CleanupProgressView(BranchesStore* store, std::function<void()> close, QWidget* parent)
    : QDialog(parent), m_store(store), m_close(std::move(close)) {
    setObjectName(QStringLiteral("cleanupProgress"));
    setWindowModality(Qt::WindowModal);
    auto* layout = new QVBoxLayout(this);
    m_text = SettingsStyle::label(QString(), SettingsStyle::Size::body, SettingsStyle::Tint::primary, true);
    m_text->setObjectName(QStringLiteral("progressText"));
    layout->addWidget(m_text);
    auto* buttons = new QDialogButtonBox;
    m_stop = buttons->addButton(QStringLiteral("Stop"), QDialogButtonBox::ActionRole);
    QPushButton* closeButton = buttons->addButton(QStringLiteral("Close"), QDialogButtonBox::AcceptRole);
    connect(m_stop, &QPushButton::clicked, this, [this] {
        if (m_store)
            m_store->stopDeleting();
    });
    connect(closeButton, &QPushButton::clicked, this, [this] {
        if (m_close)
            m_close();
    });
    layout->addWidget(buttons);
    if (m_store) {
        connect(m_store, &BranchesStore::cleanupProgressChanged, this, &CleanupProgressView::refresh);
        connect(m_store, &BranchesStore::resultMessageChanged, this, &CleanupProgressView::refresh);
    }
    refresh();
}

void CleanupProgressView::refresh() {
    if (!m_store)
        return;
    const auto& progress = m_store->cleanupProgress();
    m_stop->setVisible(progress.has_value());
    if (progress) {
        const bool restoring = progress->operation == BranchesStore::CleanupProgress::Operation::restoring;
        QString text = (restoring ? QStringLiteral("Restoring ") : QStringLiteral("Clearing ")) +
                       QString::number(progress->completed) + QStringLiteral(" of ") +
                       QString::number(progress->total) + u'\u2026';
        if (progress->currentName)
            text += u'\n' + *progress->currentName;
        m_text->setText(text);
        return;
    }
    const auto& result = m_store->resultMessage();
    m_text->setText(result ? result->text : QString());
}

} // namespace tallix
