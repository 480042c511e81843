#include "ui/settings/GeneralSettingsPage.h"

#include "core/async/Detached.h"
#include "core/settings/HUDSettings.h"
#include "core/settingspages/SettingsText.h"
#include "core/system/LinkOpenFailure.h"
#include "core/update/UpdateController.h"
#include "platform/LaunchAtLoginController.h"
#include "ui/drawing/FocusRing.h"
#include "ui/drawing/FolderOpenNote.h"
#include "ui/drawing/PlainToolTip.h"
#include "ui/settings/HUDSettingsView.h"
#include "ui/settings/SettingsSaveNotice.h"
#include "ui/settings/SoftwareUpdateRow.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QSlider>

#include <algorithm>
#include <cmath>

namespace tallix {

namespace {

const int alertIntervals[] = {5, 10, 20, 50};

QSlider* makeSlider(double low, double high) {
    auto* slider = new QSlider(Qt::Horizontal);
    slider->setRange(static_cast<int>(std::lround(low * GeneralSettingsPage::sliderScale)),
                     static_cast<int>(std::lround(high * GeneralSettingsPage::sliderScale)));
    slider->setSingleStep(GeneralSettingsPage::sliderScale / 100);
    slider->setPageStep(GeneralSettingsPage::sliderScale / 10);
    slider->setFixedWidth(180);
    return slider;
}

// widest: the widest value it shows.
QLabel* makeReadout(const QString& widest) {
    auto* label = SettingsStyle::label({}, SettingsStyle::Size::body, SettingsStyle::Tint::secondary);
    QFont font = label->font();
    font.setFamily(QStringLiteral("monospace"));
    font.setStyleHint(QFont::Monospace);
    label->setFont(font);
    // The design's width, or what the widest value needs at a larger desktop font.
    label->setFixedWidth(
        std::max(48, static_cast<int>(std::ceil(QFontMetricsF(font).horizontalAdvance(widest)))));
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // The slider says the same to accessibility.
    label->setAccessibleName(QString());
    return label;
}

QWidget* sliderRow(QSlider* slider, QLabel* readout) {
    auto* box = new QWidget;
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    row->addWidget(slider);
    row->addWidget(readout);
    return box;
}

QPushButton* linkButton(const QString& title) {
    auto* button = new QPushButton(SettingsStyle::buttonText(title));
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setAccessibleName(title);
    SettingsStyle::tint(button, SettingsStyle::Tint::accent);
    // The style shows no focus on a flat button.
    FocusRing::drawOver(button, nullptr, 4, 0);
    return button;
}

} // namespace

GeneralSettingsPage::GeneralSettingsPage(HUDSettingsView* view, QWidget* parent)
    : SettingsPage(view, 16, parent) {
    const SettingsContext& c = context();
    HUDSettings* settings = c.settings;

    SettingsSection* unsaved = addSection();
    m_saveNotice = new SettingsSaveNotice(settings, unsaved);
    unsaved->addRow(m_saveNotice);

    SettingsSection* general = addSection(QStringLiteral("General"));
    m_launchAtLogin = new SettingsCheckBox(QStringLiteral("Open Tallix at login"));
    connect(m_launchAtLogin, &QCheckBox::toggled, this, [this](bool on) {
        if (context().launchAtLogin)
            context().launchAtLogin->setEnabled(on);
    });
    general->addRow(m_launchAtLogin);
    m_loginMessage = SettingsStyle::label({}, SettingsStyle::Size::caption, SettingsStyle::Tint::red, true);
    general->addRow(m_loginMessage);
    m_alertInterval = new QComboBox;
    for (const int percent : alertIntervals)
        m_alertInterval->addItem(QString::number(percent) + QLatin1Char('%'), percent);
    connect(m_alertInterval, &QComboBox::activated, this, [this](int index) {
        if (context().settings && index >= 0)
            context().settings->setUsageAlertIntervalPercent(m_alertInterval->itemData(index).toInt());
        m_saveNotice->afterChange();
    });
    general->addRow(SettingsRows::described(
        QStringLiteral("Usage alerts"),
        QStringLiteral("Alerts are sent when usage crosses each selected interval."), m_alertInterval));
    auto* aiTools = new PageLinkButton(QStringLiteral("AI Tools"));
    connect(aiTools, &PageLinkButton::clicked, this,
            [this] { this->view()->push(SettingsDestination::aiTools); });
    general->addRow(aiTools);
    auto* sync = new PageLinkButton(QStringLiteral("iPhone & Apple Watch Sync"));
    connect(sync, &PageLinkButton::clicked, this,
            [this] { this->view()->push(SettingsDestination::iPhoneSync); });
    general->addRow(sync);

    SettingsSection* display = addSection(QStringLiteral("Display"));
    m_opacity = makeSlider(0.1, 1.0);
    m_opacityText = makeReadout(SettingsText::opacityText(1.0));
    connect(m_opacity, &QSlider::valueChanged, this, [this](int value) {
        if (context().settings)
            context().settings->setOpacity(static_cast<double>(value) / sliderScale);
        m_saveNotice->afterChange();
    });
    display->addRow(SettingsRows::labelled(QStringLiteral("Opacity"), sliderRow(m_opacity, m_opacityText)));
    m_opacity->setAccessibleName(QStringLiteral("Opacity"));
    m_scale = makeSlider(0.5, 2.5);
    m_scaleText = makeReadout(SettingsText::scaleText(2.5));
    connect(m_scale, &QSlider::valueChanged, this, [this](int value) {
        if (context().settings)
            context().settings->setScale(static_cast<double>(value) / sliderScale);
        m_saveNotice->afterChange();
    });
    display->addRow(SettingsRows::labelled(QStringLiteral("Scale"), sliderRow(m_scale, m_scaleText)));
    m_scale->setAccessibleName(QStringLiteral("Scale"));
    m_resetCredits = new SettingsCheckBox;
    connect(m_resetCredits, &QCheckBox::toggled, this, [this](bool on) {
        if (context().settings)
            context().settings->setShowsResetCredits(on);
        m_saveNotice->afterChange();
    });
    display->addRow(SettingsRows::described(
        QStringLiteral("Show reset credits"),
        QStringLiteral("Shows available Codex resets beside the live reset countdown."), m_resetCredits));
    m_magnet = new SettingsCheckBox;
    PlainToolTip::set(m_magnet,
                      QStringLiteral("Dock the rail to a screen edge and hide it until the pointer returns"));
    connect(m_magnet, &QCheckBox::toggled, this, [this](bool on) {
        if (context().settings)
            context().settings->setMagnetEnabled(on);
        m_saveNotice->afterChange();
    });
    display->addRow(SettingsRows::described(
        QStringLiteral("Magnet"),
        QStringLiteral(
            "Drop the rail near the left or right edge of a display to dock it there. A docked rail slides "
            "off screen while you work and returns when your pointer touches that edge."),
        m_magnet));

    SettingsSection* workspace = addSection(QStringLiteral("Workspace"));
    auto* readAgain = new QPushButton(QStringLiteral("Read Everything Again"));
    PlainToolTip::set(readAgain, QStringLiteral("Recheck branches, worktrees, and tool storage"));
    connect(readAgain, &QPushButton::clicked, this, [this] {
        if (context().refreshWorkspace)
            context().refreshWorkspace();
    });
    workspace->addRow(SettingsRows::labelled(QStringLiteral("Repository data"), readAgain));
    auto* addFolder = new QPushButton(QStringLiteral("Add Folder…"));
    PlainToolTip::set(addFolder, QStringLiteral("Choose a folder inside a Git repository"));
    connect(addFolder, &QPushButton::clicked, this, [this] {
        if (context().addWorkspaceFolder)
            context().addWorkspaceFolder();
        m_saveNotice->afterChange();
    });
    workspace->addRow(SettingsRows::labelled(QStringLiteral("Additional repositories"), addFolder));

    SettingsSection* more = addSection(QStringLiteral("More"));
    auto* feedback = new PageLinkButton(QStringLiteral("Send Feedback"));
    connect(feedback, &PageLinkButton::clicked, this,
            [this] { this->view()->push(SettingsDestination::feedback); });
    more->addRow(feedback);
    m_updateRow = new SoftwareUpdateRow([this] { pressUpdateButton(); }, c.appearance, c.clock);
    more->addRow(m_updateRow);
    auto* links = new QHBoxLayout;
    links->setSpacing(10);
    auto* about = linkButton(QStringLiteral("About Tallix"));
    auto* linkNote = new FolderOpenNote(SettingsStyle::font(SettingsStyle::Size::caption));
    linkNote->setObjectName(QStringLiteral("linkOpenNote"));
    connect(about, &QPushButton::clicked, this, [this, linkNote] {
        const QUrl address = SettingsText::websiteURL();
        context().openURL(address, linkNote->sayIfNotOpened(LinkOpenFailure{address}.message()));
    });
    auto* whatsNew = linkButton(QStringLiteral("What’s New"));
    connect(whatsNew, &QPushButton::clicked, this, [this] {
        if (context().showWhatsNew)
            context().showWhatsNew();
    });
    auto* quit = new QPushButton(QStringLiteral("Quit Tallix"));
    connect(quit, &QPushButton::clicked, this, [this] { context().quit(); });
    links->addWidget(about);
    links->addWidget(whatsNew);
    links->addStretch(1);
    links->addWidget(quit);
    more->addRow(links);
    more->addRow(linkNote);

    reloadOn(settings, &HUDSettings::changed);
    reloadOn(c.launchAtLogin, &LaunchAtLoginController::isEnabledChanged);
    reloadOn(c.launchAtLogin, &LaunchAtLoginController::requiresApprovalChanged);
    reloadOn(c.launchAtLogin, &LaunchAtLoginController::errorMessageChanged);
    reloadOn(c.updateController, &UpdateController::statusChanged);
}

void GeneralSettingsPage::reload() {
    const SettingsContext& c = context();
    if (c.launchAtLogin) {
        const QSignalBlocker block(m_launchAtLogin);
        m_launchAtLogin->setChecked(c.launchAtLogin->isEnabled());
        const std::optional<QString> message = c.launchAtLogin->errorMessage();
        m_loginMessage->setVisible(message.has_value());
        m_loginMessage->setText(message.value_or(QString()));
        // Autostart needs no approval here, so a message is a failure unless it says otherwise.
        SettingsStyle::tint(m_loginMessage, c.launchAtLogin->requiresApproval()
                                                ? SettingsStyle::Tint::secondary
                                                : SettingsStyle::Tint::red);
    } else {
        m_loginMessage->hide();
    }
    if (HUDSettings* settings = c.settings) {
        const QSignalBlocker blockPicker(m_alertInterval);
        m_alertInterval->setCurrentIndex(m_alertInterval->findData(settings->usageAlertIntervalPercent()));
        const QSignalBlocker blockOpacity(m_opacity);
        m_opacity->setValue(static_cast<int>(std::lround(settings->opacity() * sliderScale)));
        m_opacityText->setText(SettingsText::opacityText(settings->opacity()));
        m_opacity->setAccessibleDescription(m_opacityText->text());
        const QSignalBlocker blockScale(m_scale);
        m_scale->setValue(static_cast<int>(std::lround(settings->scale() * sliderScale)));
        m_scaleText->setText(SettingsText::scaleText(settings->scale()));
        m_scale->setAccessibleDescription(m_scaleText->text());
        const QSignalBlocker blockCredits(m_resetCredits);
        m_resetCredits->setChecked(settings->showsResetCredits());
        const QSignalBlocker blockMagnet(m_magnet);
        m_magnet->setChecked(settings->magnetEnabled());
    }
    if (UpdateController* update = c.updateController)
        m_updateRow->display(update->status(), update->currentVersionText());
}

void GeneralSettingsPage::showEvent(QShowEvent* event) {
    SettingsPage::showEvent(event);
    // Shown by the settings, not given back by the window system after a minimise.
    if (event->spontaneous())
        return;
    UpdateController* update = context().updateController;
    // A build that cannot update has its answer already; a check would only fail.
    if (update && update->status().kind != UpdateStatus::Kind::unavailableInDevelopment)
        runDetached(update->checkForUpdates(), "checking for updates");
}

void GeneralSettingsPage::pressUpdateButton() {
    UpdateController* update = context().updateController;
    if (!update)
        return;
    if (update->canInstallUpdate())
        runDetached(update->installAvailableUpdate(), "installing an update");
    else
        runDetached(update->checkForUpdates(), "checking for updates");
}

} // namespace tallix
