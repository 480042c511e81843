#include "ui/branches/ShowInFinderButton.h"
#include "core/async/Detached.h"
#include "core/async/RunOnPool.h"
#include "core/format/CardPaths.h"
#include "ui/drawing/PlainToolTip.h"
#include "ui/drawing/SystemColors.h"
#include "ui/drawing/TextStyle.h"
#include "ui/icons/SymbolIcon.h"

#include <QFileInfo>
#include <QFontMetrics>
#include <QPainter>
#include <QPointer>

namespace tallix {

namespace {

const QString title = QStringLiteral("Show in Files");
const QString repositoryHelp =
    QStringLiteral("This branch has no folder of its own. Shows its repository in Files.");
constexpr int symbolSide = 12;
constexpr int gap = 4;

QCoro::Task<void> checkRepository(QPointer<ShowInFinderButton> button, QString path,
                                  std::function<void(ShowInFinderButton*, bool)> apply) {
    const bool exists = co_await runOnPool([path] { return QFileInfo::exists(path); });
    if (button)
        apply(button, exists);
}

} // namespace

ShowInFinderButton::ShowInFinderButton(const WorkItem& item, Reveal reveal, AppearanceSource* appearance,
                                       QWidget* parent)
    : QAbstractButton(parent), m_reveal(std::move(reveal)),
      m_appearance(appearance ? appearance : AppearanceSource::shared()) {
    setFont(TextStyle::caption());
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(title);
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (!m_target || !m_reveal)
            return;
        m_reveal(m_target->path, [self = QPointer<ShowInFinderButton>(this), path = m_target->path] {
            if (self)
                emit self->couldNotOpen(path);
        });
    });
    setVisible(false);
    setItem(item);
}

std::optional<ShowInFinderButton::Target> ShowInFinderButton::folderTarget(const WorkItem& item) {
    if (item.worktreePath && item.facts.folderExists && item.facts.folderReadable)
        return Target{*item.worktreePath, QStringLiteral("Show this folder in Files")};
    return std::nullopt;
}

QString ShowInFinderButton::repositoryPath(const WorkItem& item) {
    return CardPaths::repositoryFolder(item.repositoryID);
}

std::optional<ShowInFinderButton::Target> ShowInFinderButton::target(const WorkItem& item,
                                                                     const Exists& exists) {
    if (auto folder = folderTarget(item))
        return folder;
    const QString repository = repositoryPath(item);
    if (!repository.isEmpty() && exists && exists(repository))
        return Target{repository, repositoryHelp};
    return std::nullopt;
}

void ShowInFinderButton::setItem(const WorkItem& item) {
    const quint64 generation = ++m_generation;
    if (auto folder = folderTarget(item)) {
        apply(folder);
        return;
    }
    const QString repository = repositoryPath(item);
    if (repository.isEmpty()) {
        apply(std::nullopt);
        return;
    }
    runDetached(checkRepository(this, repository,
                                [generation, repository](ShowInFinderButton* button, bool exists) {
                                    // An answer for an item replaced meanwhile is dropped.
                                    if (button->m_generation != generation)
                                        return;
                                    button->apply(exists ? std::optional(Target{repository, repositoryHelp})
                                                         : std::nullopt);
                                }),
                "checking a repository folder");
}

void ShowInFinderButton::apply(std::optional<Target> target) {
    m_target = std::move(target);
    setVisible(m_target.has_value());
    PlainToolTip::set(this, m_target ? m_target->help : QString());
    updateGeometry();
    emit targetChanged();
}

QSize ShowInFinderButton::sizeHint() const {
    const QFontMetrics metrics(font());
    return QSize(symbolSide + gap + metrics.horizontalAdvance(title), std::max(symbolSide, metrics.height()));
}

void ShowInFinderButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor colour = SystemColors::blue(m_appearance->colorScheme());
    SymbolIcon::paint(painter, QRectF(0, (height() - symbolSide) / 2.0, symbolSide, symbolSide),
                      QStringLiteral("folder"), colour);
    painter.setPen(colour);
    painter.setFont(font());
    painter.drawText(QRect(symbolSide + gap, 0, width() - symbolSide - gap, height()),
                     Qt::AlignVCenter | Qt::AlignLeft, title);
}

} // namespace tallix
