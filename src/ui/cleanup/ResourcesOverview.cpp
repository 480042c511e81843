#include "ui/cleanup/ResourcesOverview.h"
#include "core/cleanup/ResourcesText.h"
#include "ui/cleanup/BorderedButton.h"
#include "ui/cleanup/CleanupKit.h"
#include "ui/cleanup/SymbolLabel.h"
#include "ui/drawing/FirstFitLayout.h"
#include "ui/drawing/SystemColors.h"
#include "ui/drawing/TextStyle.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace tallix {

namespace {

using CleanupKit::Tint;

} // namespace

ResourcesOverview::ResourcesOverview(bool withTitle, Actions actions, AppearanceSource* appearance,
                                     QWidget* parent)
    : QWidget(parent), m_actions(std::move(actions)),
      m_appearance(appearance ? appearance : AppearanceSource::shared()) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(24);

    auto* left = new QVBoxLayout;
    left->setSpacing(8);
    if (withTitle) {
        auto* title = CleanupKit::text(ResourcesText::overviewTitle, CleanupKit::font(15, QFont::DemiBold),
                                       Tint::primary, m_appearance, 1);
        title->setAccessibleName(ResourcesText::overviewTitle);
        left->addWidget(title);
    }
    m_name =
        CleanupKit::text(QString(), CleanupKit::font(15, QFont::Medium), Tint::secondary, m_appearance, 1);
    left->addWidget(m_name);
    auto* figures = new QWidget;
    auto* fit = new FirstFitLayout(14, figures);
    m_value =
        CleanupKit::text(QString(), CleanupKit::font(32, QFont::Light, true), Tint::primary, m_appearance, 1);
    m_value->setObjectName(QStringLiteral("largeFigure"));
    fit->addWidget(m_value);
    m_summary = CleanupKit::text(QString(), TextStyle::callout(), Tint::secondary, m_appearance, 0);
    fit->addWidget(m_summary);
    left->addWidget(figures);
    m_note = CleanupKit::text(QString(), TextStyle::callout(), Tint::secondary, m_appearance, 0);
    left->addWidget(m_note);
    row->addLayout(left, 1);

    auto* right = new QVBoxLayout;
    right->setSpacing(10);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    for (const PaperweightID id : {PaperweightID::memory, PaperweightID::storage}) {
        auto* button = new BorderedButton(m_appearance);
        button->setObjectName(QStringLiteral("paperweight:") + ResourcesText::resourceName(id));
        button->setAccessibleName(ResourcesText::resourceName(id));
        button->setToolTip(QStringLiteral("Enter this resource\u2019s ocean and explore its layers"));
        auto* label = new QVBoxLayout;
        label->setContentsMargins(6, 5, 6, 5);
        label->setSpacing(4);
        label->addWidget(new SymbolLabel(ResourcesText::resourceSymbol(id), ResourcesText::resourceName(id),
                                         TextStyle::callout(QFont::Medium), Tint::primary, m_appearance));
        PlainTextView* caption =
            CleanupKit::text(QString(), TextStyle::caption(), Tint::secondary, m_appearance, 1);
        label->addWidget(caption);
        button->setLabel(label);
        connect(button, &QAbstractButton::clicked, this, [this, id] {
            if (m_actions.choose)
                m_actions.choose(id);
        });
        buttons->addWidget(button);
        (id == PaperweightID::memory ? m_memoryButton : m_storageButton) = button;
        (id == PaperweightID::memory ? m_memoryCaption : m_storageCaption) = caption;
    }
    right->addLayout(buttons);
    m_cleanup = CleanupKit::button(QString());
    m_cleanup->setObjectName(QStringLiteral("cleanupButton"));
    m_cleanup->setMinimumHeight(32);
    m_cleanup->setFixedWidth(240);
    m_cleanup->setFont(TextStyle::headline());
    CleanupKit::tint(m_cleanup, SystemColors::blue(m_appearance->colorScheme()), Qt::white);
    connect(m_cleanup, &QPushButton::clicked, this, [this] {
        const std::function<void()>& action =
            m_button.opensReview ? m_actions.review : m_actions.showProgress;
        if (action)
            action();
    });
    right->addWidget(m_cleanup, 0, Qt::AlignRight);
    right->addStretch(1);
    row->addLayout(right);
}

void ResourcesOverview::display(const Shown& shown) {
    const bool storage = shown.front == PaperweightID::storage;
    CleanupKit::setText(m_name, ResourcesText::resourceName(shown.front));
    CleanupKit::setText(
        m_value, ResourcesText::overviewValue(shown.front, shown.memory, shown.storage, shown.hasLiveWork));
    CleanupKit::setText(
        m_summary,
        storage ? StorageCleanupSummary::summary(shown.cleanup, shown.safeToClear, shown.picks) : QString());
    m_summary->setVisible(storage);
    CleanupKit::setText(m_note, ResourcesText::overviewNote(shown.front, shown.preview));
    m_memoryButton->setSelected(!storage);
    m_storageButton->setSelected(storage);
    CleanupKit::setText(m_memoryCaption, ResourcesText::paperweightCaption(shown.memory));
    CleanupKit::setText(m_storageCaption, ResourcesText::paperweightCaption(shown.storage));

    m_button = StorageCleanupButtonText::of(shown.cleanup, shown.safeToClear);
    CleanupKit::setTitle(m_cleanup, m_button.title);
    m_cleanup->setIcon(CleanupKit::symbol(m_button.symbol, Qt::white));
    m_cleanup->setToolTip(m_button.hint);
    m_cleanup->setAccessibleDescription(m_button.hint);
    m_cleanup->setEnabled(m_button.enabled);
    m_cleanup->setVisible(storage);
}

QString ResourcesOverview::resourceName() const {
    return m_name->text();
}

QString ResourcesOverview::value() const {
    return m_value->text();
}

QString ResourcesOverview::note() const {
    return m_note->text();
}

QString ResourcesOverview::summary() const {
    return m_summary->isHidden() ? QString() : m_summary->text();
}

BorderedButton* ResourcesOverview::paperweightButton(PaperweightID id) const {
    return id == PaperweightID::memory ? m_memoryButton : m_storageButton;
}

QString ResourcesOverview::paperweightCaption(PaperweightID id) const {
    return (id == PaperweightID::memory ? m_memoryCaption : m_storageCaption)->text();
}

} // namespace tallix
