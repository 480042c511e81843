#include "ui/hudview/HUDView.h"
#include "core/agents/CodexAgentStore.h"
#include "core/async/Detached.h"
#include "core/async/WhenAll.h"
#include "core/cleanup/WeatherChoices.h"
#include "core/livework/LiveWorkMonitor.h"
#include "core/settings/HUDSettings.h"
#include "core/usage/UsageStore.h"
#include "core/weather/CruiseWeatherSetting.h"
#include "ui/atmosphere/UsageAtmosphereBackground.h"
#include "ui/drawing/SystemColors.h"
#include "ui/hud/MagnetGeometry.h"
#include "ui/hud/PanelScreenState.h"
#include "ui/hudview/HUDGlassSurface.h"
#include "ui/hudview/HUDMetrics.h"
#include "ui/hudview/HUDRailValues.h"
#include "ui/hudview/LiveWorkTile.h"
#include "ui/hudview/RailBorderOverlay.h"
#include "ui/hudview/RailFooter.h"
#include "ui/hudview/RailIconButton.h"
#include "ui/hudview/RailMessageView.h"
#include "ui/hudview/RailRows.h"
#include "ui/hudview/RailStatusView.h"
#include "ui/hudview/RailText.h"
#include "ui/hudview/ScaledRailHost.h"
#include "ui/hudview/StorageTile.h"
#include "ui/icons/SymbolIcon.h"
#include "ui/rail/QuotaRowView.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QActionGroup>
#include <QContextMenuEvent>
#include <QEasingCurve>
#include <QFontMetricsF>
#include <QGraphicsOpacityEffect>
#include <QGuiApplication>
#include <QMenu>
#include <QPainter>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <cmath>

namespace tallix {

namespace {

constexpr int contentSpacing = 7;
constexpr int contentPadding = 10;

const QString refreshLabel = QStringLiteral("Refresh usage and session status");
const QString openSettingsAction = QStringLiteral("Open Settings");
const QString openBranchesAction = QStringLiteral("Open Branches and Worktrees");

QIcon symbolIcon(const QString& name, ColorScheme scheme) {
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    SymbolIcon::paint(painter, QRectF(2, 2, 28, 28), name, SystemColors::primary(scheme));
    return QIcon(pixmap);
}

// The thin line between the limits and the footer; it fades with the hover.
class RailDivider : public QWidget {
  public:
    RailDivider(AppearanceSource* appearance, QWidget* parent) : QWidget(parent), m_appearance(appearance) {
        setFixedHeight(1);
        setAttribute(Qt::WA_TranslucentBackground);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    void setOpacity(double opacity) {
        if (opacity == m_opacity)
            return;
        m_opacity = opacity;
        update();
    }
    double opacity() const { return m_opacity; }

  protected:
    void paintEvent(QPaintEvent*) override {
        if (m_opacity <= 0)
            return;
        QPainter painter(this);
        painter.setOpacity(m_opacity);
        painter.fillRect(rect(), SystemColors::secondary(m_appearance->colorScheme()));
    }

  private:
    AppearanceSource* m_appearance;
    double m_opacity = 0;
};

// "All usage hidden", filling the rows' place: wrapped where the place is tall enough, else
// smaller, but always whole. Above the tiles the place is only a few points tall, so it
// asks for one caption line.
class AllHiddenLabel : public QWidget {
  public:
    AllHiddenLabel(AppearanceSource* appearance, QWidget* parent)
        : QWidget(parent), m_appearance(appearance) {
        setAttribute(Qt::WA_TranslucentBackground);
        setAccessibleName(text());
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        setFont(RailText::caption(false));
    }
    static QString text() { return QStringLiteral("All usage hidden"); }

    QSize minimumSizeHint() const override {
        return QSize(0, static_cast<int>(std::ceil(QFontMetricsF(RailText::caption(false), this).height())));
    }

  protected:
    void resizeEvent(QResizeEvent* event) override {
        QWidget::resizeEvent(event);
        const QSizeF room = size();
        setFont(RailText::shrunkUntil(RailText::caption(false), [&](const QFont& candidate) {
            const QSizeF needed = RailText::wrappedSize(QFontMetricsF(candidate, this), text(), room.width());
            return needed.width() <= room.width() && needed.height() <= room.height();
        }));
    }
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::TextAntialiasing);
        painter.setFont(font());
        painter.setPen(SystemColors::secondary(m_appearance->colorScheme()));
        painter.drawText(rect(), Qt::AlignCenter | Qt::TextWordWrap, text());
    }

  private:
    AppearanceSource* m_appearance;
};

// The panel as one accessible element named "Tallix", with its three actions.
class HUDViewAccessible : public QAccessibleWidget {
  public:
    explicit HUDViewAccessible(HUDView* view) : QAccessibleWidget(view, QAccessible::Grouping) {}

    QString text(QAccessible::Text kind) const override {
        if (kind == QAccessible::Name)
            return QStringLiteral("Tallix");
        if (kind == QAccessible::Value)
            return view()->accessibleValue();
        return QAccessibleWidget::text(kind);
    }

    // The rail lives in a scene of its own: it is the one child.
    int childCount() const override { return view()->rail() ? 1 : 0; }
    QAccessibleInterface* child(int index) const override {
        if (index != 0 || !view()->rail())
            return nullptr;
        return QAccessible::queryAccessibleInterface(view()->rail());
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        return child && child->object() == view()->rail() ? 0 : -1;
    }

    QStringList actionNames() const override { return HUDView::accessibilityActionNames(); }
    QString localizedActionDescription(const QString& name) const override { return name; }
    void doAction(const QString& name) override { view()->performAccessibilityAction(name); }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

  private:
    HUDView* view() const { return static_cast<HUDView*>(widget()); }
};

// The rail's symbol buttons: a named button with a value ("Refreshing", "New version available").
class RailIconButtonAccessible : public QAccessibleWidget {
  public:
    explicit RailIconButtonAccessible(RailIconButton* button)
        : QAccessibleWidget(button, QAccessible::Button) {}

    QString text(QAccessible::Text kind) const override {
        if (kind == QAccessible::Value)
            return button()->accessibleValue();
        if (kind == QAccessible::Description)
            return button()->help();
        return QAccessibleWidget::text(kind);
    }
    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString& name) override {
        if (name == pressAction() && button()->isEnabled())
            button()->click();
    }

  private:
    RailIconButton* button() const { return static_cast<RailIconButton*>(widget()); }
};

QAccessibleInterface* hudViewFactory(const QString& className, QObject* object) {
    if (!object || !object->isWidgetType())
        return nullptr;
    if (className == QLatin1String("tallix::HUDView"))
        return new HUDViewAccessible(static_cast<HUDView*>(object));
    if (className == QLatin1String("tallix::RailIconButton"))
        return new RailIconButtonAccessible(static_cast<RailIconButton*>(object));
    return nullptr;
}

void installAccessibility() {
    static const bool installed = [] {
        QAccessible::installFactory(hudViewFactory);
        return true;
    }();
    Q_UNUSED(installed);
}

bool sameFields(const QuotaRowView::Fields& a, const QuotaRowView::Fields& b) {
    return a.snapshot.readsSameAs(b.snapshot) && a.showsResetCredits == b.showsResetCredits &&
           a.agentPhase == b.agentPhase && a.agentTaskID == b.agentTaskID;
}

} // namespace

HUDView::HUDView(HUDViewInputs inputs, QWidget* parent)
    : QWidget(parent), m_inputs(std::move(inputs)),
      m_appearance(m_inputs.appearance ? m_inputs.appearance : AppearanceSource::shared()) {
    installAccessibility();
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::NoFocus);
    if (!m_inputs.defaults)
        m_inputs.defaults = HUDSettings::standardDefaults();

    m_rail = new QWidget;
    m_rail->setObjectName(QStringLiteral("rail"));
    m_rail->installEventFilter(this);
    m_background = new UsageAtmosphereBackground(m_appearance, m_rail);
    m_glass = new HUDGlassSurface(m_appearance, m_rail);
    m_contentArea = new QWidget(m_rail);
    m_contentArea->setAttribute(Qt::WA_TranslucentBackground);
    auto* contentLayout = new QVBoxLayout(m_contentArea);
    contentLayout->setContentsMargins(4, contentPadding, 4, contentPadding);
    contentLayout->setSpacing(0);
    m_overlay = new RailBorderOverlay(m_appearance, m_rail);
    m_host = new ScaledRailHost(m_rail, this);
    // The scene hands a secondary click to the rail only while it has focus, which a panel
    // that never takes focus does not give it: take the click before the scene does.
    m_host->viewport()->installEventFilter(this);
    // The weather is drawn by the host beneath the rail's picture: a tick repaints the weather
    // and copies the rest.
    m_host->setBackdrop(m_background, [this](QPainter& painter) { m_background->paintScene(painter); });
    m_background->setDrawnElsewhere([this] {
        if (m_host)
            m_host->updateBackdrop();
    });

    m_hoverAnimation = new QVariantAnimation(this);
    m_hoverAnimation->setDuration(static_cast<int>(hoverAnimationDuration.count()));
    QEasingCurve easeOut(QEasingCurve::BezierSpline);
    easeOut.addCubicBezierSegment(QPointF(0, 0), QPointF(0.58, 1), QPointF(1, 1));
    m_hoverAnimation->setEasingCurve(easeOut);
    connect(m_hoverAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_hoverProgress = value.toDouble();
        updateHoverVisuals();
    });

    if (m_inputs.store)
        connect(m_inputs.store, &UsageStore::stateChanged, this, &HUDView::reload);
    if (m_inputs.agentStore)
        connect(m_inputs.agentStore, &CodexAgentStore::aggregatesByToolChanged, this, &HUDView::reload);
    if (m_inputs.settings)
        connect(m_inputs.settings, &HUDSettings::changed, this, &HUDView::reload);
    if (m_inputs.screenState)
        connect(m_inputs.screenState, &PanelScreenState::visibleHeightChanged, this, &HUDView::reload);
    // The main window's weather picker writes the same value.
    connect(CruiseWeatherSetting::of(m_inputs.defaults), &CruiseWeatherSetting::changed, this,
            &HUDView::updateSurface);
    connect(m_appearance, &AppearanceSource::changed, this, [this] {
        if (m_appearance->reduceMotion() && m_hoverAnimation->state() == QAbstractAnimation::Running) {
            m_hoverAnimation->stop();
            m_hoverProgress = m_isPanelHovered ? 1 : 0;
        }
        updateSurface();
        updateHoverVisuals();
    });

    reload();
}

HUDView::~HUDView() {
    // Rows and tiles report the end of their hover as they go: let them while this view stands.
    m_hoverAnimation->stop();
    m_background->setDrawnElsewhere(nullptr);
    m_host->setBackdrop(nullptr, nullptr);
    delete m_host;
    m_host = nullptr;
    m_rail = nullptr;
}

// MARK: - Derived values

UsageState::Kind HUDView::stateKind() const {
    return m_inputs.store ? m_inputs.store->state().kind() : UsageState::Kind::connecting;
}

bool HUDView::hasCriticalQuota() const {
    return m_hasCriticalQuota;
}

QuotaSeverity HUDView::currentLimitSeverity() const {
    return m_severity;
}

QSizeF HUDView::desiredSize() const {
    const double visibleHeight =
        m_inputs.screenState ? m_inputs.screenState->visibleHeight() : PanelScreenState::fallbackHeight;
    const double scale = m_inputs.settings ? m_inputs.settings->scale() : 1;
    return HUDMetrics::desiredSize(stateKind(), static_cast<int>(m_rows.size()), visibleHeight, scale,
                                   m_inputs.liveWork != nullptr);
}

double HUDView::railOpacity() const {
    return m_host->railOpacity();
}

QString HUDView::sailingWeatherRaw() const {
    return CruiseWeatherSetting::of(m_inputs.defaults)->rawValue();
}

QString HUDView::sailingShipRaw() const {
    return m_inputs.defaults->value(QLatin1String(shipDefaultsKey), QStringLiteral("galleon")).toString();
}

CruiseWeather HUDView::sailingWeather() const {
    return CruiseWeatherCoding::fromRawValue(sailingWeatherRaw()).value_or(CruiseWeather::automatic);
}

QuotaRowView* HUDView::rowView(const QString& snapshotID) const {
    return m_rowViews.value(snapshotID);
}

QStringList HUDView::rowOrder() const {
    QStringList order;
    if (!m_rowsLayout)
        return order;
    for (int i = 0; i < m_rowsLayout->count(); ++i) {
        if (auto* row = qobject_cast<QuotaRowView*>(m_rowsLayout->itemAt(i)->widget()))
            order.append(row->fields().snapshot.id);
    }
    return order;
}

RailFooter* HUDView::footer() const {
    if (m_statusView)
        return m_statusView->footer();
    return m_columnFooter;
}

bool HUDView::showsAllHidden() const {
    return m_allHiddenLabel && !m_allHiddenLabel->isHidden();
}

double HUDView::dividerOpacity() const {
    return m_divider ? static_cast<RailDivider*>(m_divider)->opacity() : 0;
}

QSize HUDView::sizeHint() const {
    return m_host->sizeHint();
}

// MARK: - Following the inputs

void HUDView::reload() {
    if (m_isReloading) {
        m_reloadAgain = true;
        return;
    }
    m_isReloading = true;
    do {
        m_reloadAgain = false;
        const UsageState state = m_inputs.store ? m_inputs.store->state() : UsageState::connecting();

        // New limits and tools join the saved order (which may reorder the rows below).
        const QList<QuotaSnapshot> rows =
            HUDRailValues::shownRows(state, m_inputs.settings, m_hasAppeared ? &m_registeredIDs : nullptr);
        const bool rowsChanged = !QuotaSnapshot::readSame(rows, m_rows);
        m_rows = rows;
        m_hasCriticalQuota = HUDRailValues::hasCriticalQuota(m_rows);
        m_severity = HUDRailValues::currentLimitSeverity(m_rows);

        const ContentKey key{state.kind(), state.message()};
        if (key != m_contentKey) {
            m_contentKey = key;
            rebuildContent(state);
        }
        if (HUDMetrics::showsRows(state.kind()))
            updateRows(state.kind() == UsageState::Kind::stale);
        applyButtonStates();
        updateSurface();
        updateHoverVisuals();
        layoutRail();
        if (rowsChanged && m_hasAppeared && m_inputs.quotaDetail && m_inputs.quotaDetail->update)
            m_inputs.quotaDetail->update(m_rows);
    } while (m_reloadAgain);
    m_isReloading = false;
}

void HUDView::clearContent() {
    if (!m_content)
        return;
    // Hidden first: rows and tiles then report the end of their hover to a whole view.
    m_content->hide();
    m_content->deleteLater();
    m_content->setParent(nullptr);
    m_content = nullptr;
    m_messageView = nullptr;
    m_statusView = nullptr;
    m_columnFooter = nullptr;
    m_rowsArea = nullptr;
    m_rowsContainer = nullptr;
    m_rowsLayout = nullptr;
    m_allHiddenLabel = nullptr;
    m_divider = nullptr;
    m_liveWorkTile = nullptr;
    m_storageTile = nullptr;
    m_rowViews.clear();
    for (const QString& id : {liveWorkID(), storageID()})
        m_detailHoveredIDs.remove(id);
}

void HUDView::rebuildContent(const UsageState& state) {
    clearContent();
    const QPointer<HUDView> self(this);
    switch (state.kind()) {
    case UsageState::Kind::unavailable:
        m_content = m_messageView =
            makeMessageView(QStringLiteral("Offline"), state.message(), QStringLiteral("wifi.slash"),
                            QStringLiteral("Open Codex"), m_inputs.openCodex);
        break;
    case UsageState::Kind::current:
    case UsageState::Kind::stale:
        m_content = makeQuotaColumn();
        break;
    case UsageState::Kind::connecting: {
        auto* footer = new RailFooter(FooterStatus::connecting, makeRefreshButton(), makeSettingsButton(),
                                      m_appearance, m_inputs.clock);
        m_content = m_statusView =
            new RailStatusView(QStringLiteral("Connecting"), footer, m_appearance, m_inputs.clock);
        break;
    }
    case UsageState::Kind::signedOut:
        m_content = m_messageView =
            makeMessageView(QStringLiteral("Signed Out"),
                            QStringLiteral("Sign in to Codex, Claude Code, Cursor, or Grok Build"),
                            QStringLiteral("person.crop.circle.badge.xmark"), QStringLiteral("Open Codex"),
                            m_inputs.openCodex);
        break;
    case UsageState::Kind::empty:
        m_content = m_messageView =
            makeMessageView(QStringLiteral("No Data"), QStringLiteral("No usage data was found."),
                            QStringLiteral("circle.dotted"), QStringLiteral("Retry"), [self] {
                                if (self)
                                    self->requestRefreshInBackground("usage retry");
                            });
        break;
    }
    m_contentArea->layout()->addWidget(m_content);
    m_content->show();
}

RailMessageView* HUDView::makeMessageView(const QString& title, const QString& detail, const QString& symbol,
                                          const QString& actionTitle, std::function<void()> action) {
    return new RailMessageView({title, detail, symbol, actionTitle, std::move(action)}, makeRefreshButton(),
                               makeSettingsButton(), m_appearance, m_inputs.clock);
}

QWidget* HUDView::makeQuotaColumn() {
    auto* column = new QWidget;
    column->setAttribute(Qt::WA_TranslucentBackground);
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(contentSpacing);

    m_rowsArea = RailRows::makeArea(column);
    m_rowsArea->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The rows scroll: however short the rail, they take what is left rather than push the
    // content over the padding.
    m_rowsArea->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Ignored);
    m_rowsContainer = new QWidget;
    m_rowsContainer->setAttribute(Qt::WA_TranslucentBackground);
    m_rowsLayout = new QVBoxLayout(m_rowsContainer);
    m_rowsLayout->setContentsMargins(0, 4, 0, 4);
    m_rowsLayout->setSpacing(10);
    m_rowsLayout->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
    m_rowsArea->setWidget(m_rowsContainer);
    m_rowsArea->widget()->setAutoFillBackground(false);
    layout->addWidget(m_rowsArea, 1);
    m_allHiddenLabel = new AllHiddenLabel(m_appearance, column);
    m_allHiddenLabel->hide();
    layout->addWidget(m_allHiddenLabel, 1);

    if (m_inputs.liveWork) {
        auto* tiles = new QWidget(column);
        tiles->setAttribute(Qt::WA_TranslucentBackground);
        tiles->setFixedWidth(RailTile::tileSize.width());
        auto* tileLayout = new QVBoxLayout(tiles);
        tileLayout->setContentsMargins(0, 0, 0, 0);
        tileLayout->setSpacing(contentSpacing);
        const QPointer<HUDView> self(this);
        auto* liveWorkTile = new LiveWorkTile(m_inputs.liveWork,
                                              {[self] {
                                                   if (self)
                                                       self->openTile(PaperweightID::memory);
                                               },
                                               [self](bool hovered, const QRect& frame) {
                                                   if (self)
                                                       self->tileHover(liveWorkID(), hovered, frame);
                                               },
                                               helpPlacement()},
                                              tiles, m_appearance);
        auto* storageTile = new StorageTile(m_inputs.liveWork,
                                            {[self] {
                                                 if (self)
                                                     self->openTile(PaperweightID::storage);
                                             },
                                             [self](bool hovered, const QRect& frame) {
                                                 if (self)
                                                     self->tileHover(storageID(), hovered, frame);
                                             },
                                             helpPlacement()},
                                            tiles, m_appearance);
        // The ships the user chose for the two paperweights are stored with the weather's.
        liveWorkTile->setShipDefaults(m_inputs.defaults);
        liveWorkTile->setPreviewsHover(m_inputs.previewsHover);
        storageTile->setShipDefaults(m_inputs.defaults);
        storageTile->setPreviewsHover(m_inputs.previewsHover);
        m_liveWorkTile = liveWorkTile;
        m_storageTile = storageTile;
        tileLayout->addWidget(m_liveWorkTile);
        tileLayout->addWidget(m_storageTile);
        layout->addWidget(tiles, 0, Qt::AlignHCenter);
    }

    m_divider = new RailDivider(m_appearance, column);
    layout->addWidget(m_divider);
    m_columnFooter = new RailFooter(FooterStatus::current, makeRefreshButton(), makeSettingsButton(),
                                    m_appearance, m_inputs.clock, column);
    layout->addWidget(m_columnFooter);
    return column;
}

void HUDView::updateRows(bool isStale) {
    if (!m_rowsLayout)
        return;
    const QPointer<HUDView> self(this);
    QHash<QString, QuotaRowView*> kept;
    QList<QuotaRowView*> ordered;
    for (const QuotaSnapshot& row : m_rows) {
        QuotaRowView::Fields fields;
        fields.snapshot = row;
        fields.showsResetCredits = m_inputs.settings && m_inputs.settings->showsResetCredits();
        if (m_inputs.agentStore) {
            fields.agentPhase = m_inputs.agentStore->phase(row.toolID);
            if (const auto task = m_inputs.agentStore->targetTask(row.toolID))
                fields.agentTaskID = task->id;
        }
        QuotaRowView* view = m_rowViews.take(row.id);
        if (view) {
            // Only a row whose data changed draws again.
            if (!sameFields(view->fields(), fields))
                view->setFields(std::move(fields));
        } else {
            const QString id = row.id;
            QuotaRowView::Actions actions{[self](const AIToolDescriptor& tool) {
                                              if (self && self->m_inputs.openTool)
                                                  self->m_inputs.openTool(tool);
                                          },
                                          [self, id](const QString& taskID) {
                                              if (self)
                                                  self->openAgentTask(id, taskID);
                                          },
                                          [self, id](bool hovered, const QRect& frame) {
                                              if (self)
                                                  self->rowDetailHover(id, hovered, frame);
                                          },
                                          helpPlacement()};
            view = new QuotaRowView(std::move(fields), std::move(actions), m_appearance, m_inputs.clock,
                                    m_rowsContainer);
        }
        kept.insert(row.id, view);
        ordered.append(view);
    }
    // What is left in m_rowViews: rows whose limit left (or was hidden).
    RailRows::arrange(m_rowsLayout, ordered, m_rowViews, Qt::AlignHCenter);
    m_rowViews = kept;

    const bool hasRows = !m_rows.isEmpty();
    m_rowsArea->setVisible(hasRows);
    m_allHiddenLabel->setVisible(!hasRows);
    if (isStale && !m_rowsArea->graphicsEffect()) {
        auto* dim = new QGraphicsOpacityEffect(m_rowsArea);
        dim->setOpacity(staleRowsOpacity);
        m_rowsArea->setGraphicsEffect(dim);
    } else if (!isStale && m_rowsArea->graphicsEffect()) {
        m_rowsArea->setGraphicsEffect(nullptr);
    }
    m_columnFooter->setStatus(isStale ? FooterStatus::stale : FooterStatus::current);
}

RailIconButton* HUDView::makeRefreshButton() {
    auto* button = new RailIconButton(QStringLiteral("arrow.clockwise"), m_appearance, m_inputs.clock);
    button->setAccessibleName(refreshLabel);
    connect(button, &QAbstractButton::clicked, this, &HUDView::refreshAll);
    m_refreshButtons.append(button);
    return button;
}

RailIconButton* HUDView::makeSettingsButton() {
    auto* button = new RailIconButton(QStringLiteral("gearshape"), m_appearance, m_inputs.clock);
    button->setHelp(QStringLiteral("Open settings"));
    button->setAccessibleName(QStringLiteral("Open settings"));
    connect(button, &QAbstractButton::clicked, this, [this] {
        if (m_inputs.openSettings)
            m_inputs.openSettings();
    });
    m_settingsButtons.append(button);
    return button;
}

void HUDView::applyButtonStates() {
    m_refreshButtons.removeAll(nullptr);
    m_settingsButtons.removeAll(nullptr);
    for (const QPointer<RailIconButton>& button : std::as_const(m_refreshButtons)) {
        button->setBusy(m_isRefreshing);
        button->setEnabled(!m_isRefreshing);
        button->setHelp(m_isRefreshing ? QStringLiteral("Refreshing\u2026") : refreshLabel);
        button->setAccessibleValue(m_isRefreshing ? QStringLiteral("Refreshing") : QString());
    }
    const bool canInstall = m_canInstallUpdate;
    for (const QPointer<RailIconButton>& button : std::as_const(m_settingsButtons)) {
        button->setShowsDot(canInstall);
        button->setAccessibleValue(canInstall ? QStringLiteral("New version available") : QString());
    }
}

void HUDView::updateSurface() {
    UsageAtmosphereBackground::Configuration background;
    background.isActive = true;
    background.compact = true;
    background.weather = sailingWeather();
    background.ship = sailingShipRaw();
    background.showsShip = true;
    background.outOfSight = m_isOutOfSight;
    if (m_sailingShakeID >= 1)
        background.command = PaperweightSceneCommand{m_sailingShakeID, PaperweightSceneCommand::Kind::shake};
    m_background->setConfiguration(background);
    m_glass->setVisible(!m_appearance->reduceTransparency());
    m_glass->setSeverity(m_severity);
}

void HUDView::updateHoverVisuals() {
    const bool showsRows = HUDMetrics::showsRows(stateKind());
    const double progress = m_hoverProgress;
    if (m_columnFooter)
        m_columnFooter->setFade(progress, m_isPanelHovered);
    if (m_statusView)
        m_statusView->footer()->setFade(1, true);
    if (m_divider)
        static_cast<RailDivider*>(m_divider)->setOpacity(0.45 * progress);
    m_glass->setVisibility(showsRows ? progress : 1);
    m_overlay->setBorderOpacity(m_detailHoveredIDs.isEmpty() ? progress : 1);
    m_overlay->setGlowOpacity(m_hasCriticalQuota ? progress : 0);
    const double settingOpacity = m_inputs.settings ? m_inputs.settings->opacity() : 1;
    m_host->setRailOpacity(
        HUDMetrics::opacity(stateKind(), m_isPanelHovered, settingOpacity, m_hasCriticalQuota));
}

void HUDView::animateHover() {
    const double target = m_isPanelHovered ? 1 : 0;
    m_hoverAnimation->stop();
    if (m_appearance->reduceMotion() || !isVisible() || m_hoverProgress == target) {
        m_hoverProgress = target;
        updateHoverVisuals();
        return;
    }
    m_hoverAnimation->setStartValue(m_hoverProgress);
    m_hoverAnimation->setEndValue(target);
    m_hoverAnimation->start();
    updateHoverVisuals(); // the opacity follows the hover at once
}

void HUDView::setCanInstallUpdate(bool canInstall) {
    if (canInstall == m_canInstallUpdate)
        return;
    m_canInstallUpdate = canInstall;
    applyButtonStates();
}

// MARK: - Size and placement

void HUDView::layoutRail() {
    const double scale = m_inputs.settings ? m_inputs.settings->scale() : 1;
    const bool hostChanged = m_host->fitRail(desiredSize(), scale);
    const QRect all = m_rail->rect();
    m_background->setGeometry(all);
    m_glass->setGeometry(all);
    // As a stack framed smaller than its content, the content is never squeezed below its
    // least height (the tiles would give way): what the rail lacks comes evenly out of the
    // padding, and past that the rail clips it.
    const int lacking =
        m_content ? std::max(0, m_content->minimumSizeHint().height() + contentPadding * 2 - all.height())
                  : 0;
    m_contentArea->setGeometry(all.adjusted(0, -lacking / 2, 0, lacking - lacking / 2));
    m_overlay->setGeometry(all);
    if (hostChanged) {
        updateGeometry();
        m_host->centreInParent();
    }
    reportSize();
}

void HUDView::reportSize() {
    if (!m_hasAppeared)
        return;
    const double scale = m_inputs.settings ? m_inputs.settings->scale() : 1;
    const QSizeF size = HUDMetrics::scaled(desiredSize(), scale);
    if (m_reportedSize && *m_reportedSize == size)
        return;
    m_reportedSize = size;
    if (m_inputs.resizePanel)
        m_inputs.resizePanel(size);
}

void HUDView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    m_host->centreInParent();
}

void HUDView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The rail lives in a scene: it is shown and hidden with this view, so its clocks stop
    // while nobody can see it. Docked out of sight, only its content rests: the surface
    // still draws the sliver left on the display.
    m_rail->show();
    watchWindow();
    m_isOutOfSight = windowIsOutOfSight();
    m_contentArea->setVisible(!m_isOutOfSight);
    updateSurface();
    if (m_hasAppeared)
        return;
    m_hasAppeared = true;
    if (m_inputs.previewsHover) {
        m_isPanelHovered = true;
        m_hoverProgress = 1;
    }
    reload();
}

void HUDView::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    m_rail->hide();
}

void HUDView::watchWindow() {
    QWidget* current = window();
    if (current == m_watchedWindow)
        return;
    if (m_watchedWindow)
        m_watchedWindow->removeEventFilter(this);
    m_watchedWindow = current;
    current->installEventFilter(this);
}

bool HUDView::windowIsOutOfSight() const {
    const QRect frame = window()->geometry();
    const QList<QScreen*> screens = QGuiApplication::screens();
    if (screens.isEmpty())
        return false;
    for (const QScreen* screen : screens) {
        const QRect seen = screen->geometry().intersected(frame);
        if (seen.width() > MagnetGeometry::sliverWidth && seen.height() > MagnetGeometry::sliverWidth)
            return false;
    }
    return true;
}

void HUDView::updateOutOfSight() {
    const bool outOfSight = windowIsOutOfSight();
    if (outOfSight == m_isOutOfSight)
        return;
    m_isOutOfSight = outOfSight;
    m_contentArea->setVisible(!outOfSight);
    // The sliver still shows the scene, but it stands still.
    updateSurface();
}

QRect HUDView::toPanelFrame(const QRect& railFrame) const {
    const QRect inHost = m_host->mapFromRail(railFrame);
    return QRect(m_host->mapTo(window(), inHost.topLeft()), inHost.size());
}

// MARK: - Refresh

void HUDView::setRefreshing(bool refreshing) {
    if (refreshing == m_isRefreshing)
        return;
    m_isRefreshing = refreshing;
    applyButtonStates();
    if (QAccessible::isActive()) {
        QAccessibleValueChangeEvent change(this, accessibleValue());
        QAccessible::updateAccessibility(&change);
    }
    emit isRefreshingChanged(refreshing);
}

void HUDView::refreshAll() {
    if (m_isRefreshing)
        return;
    setRefreshing(true);
    runDetached(runManualRefresh(), "manual refresh of usage and agents");
}

QCoro::Task<void> HUDView::runManualRefresh() {
    const QPointer<HUDView> self(this);
    std::vector<QCoro::Task<void>> refreshes;
    if (m_inputs.store)
        refreshes.push_back(m_inputs.store->requestRefresh());
    if (m_inputs.agentStore)
        refreshes.push_back(m_inputs.agentStore->refresh());
    co_await whenAll(std::move(refreshes));
    if (self)
        self->setRefreshing(false);
}

void HUDView::requestRefreshInBackground(const char* what) {
    if (m_inputs.store)
        runDetached(m_inputs.store->requestRefresh(), what);
}

// MARK: - Hover

void HUDView::enterEvent(QEnterEvent* event) {
    QWidget::enterEvent(event);
    setPanelHovered(true);
}

void HUDView::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    setPanelHovered(false);
}

void HUDView::setPanelHovered(bool hovered) {
    if (hovered != m_isPanelHovered) {
        m_isPanelHovered = hovered;
        animateHover();
    }
    if (!hovered || !m_inputs.store)
        return;
    const std::optional<QDateTime>& last = m_inputs.store->lastSuccessfulRefresh();
    if (last &&
        m_inputs.store->now() < last->addMSecs(std::chrono::milliseconds(hoverRefreshInterval).count()))
        return;
    requestRefreshInBackground("usage refresh on hover");
}

void HUDView::setDetailHovered(const QString& id, bool hovered) {
    if (hovered)
        m_detailHoveredIDs.insert(id);
    else
        m_detailHoveredIDs.remove(id);
    updateHoverVisuals();
}

void HUDView::rowDetailHover(const QString& id, bool hovered, const QRect& railFrame) {
    setDetailHovered(id, hovered);
    if (!m_inputs.quotaDetail)
        return;
    if (hovered) {
        const QuotaRowView* row = m_rowViews.value(id);
        if (row && m_inputs.quotaDetail->show)
            m_inputs.quotaDetail->show(row->fields().snapshot, toPanelFrame(railFrame));
    } else if (m_inputs.quotaDetail->scheduleHide) {
        m_inputs.quotaDetail->scheduleHide(id);
    }
}

std::optional<QRect> HUDView::placeHelp(QSize help, const QRect& railFrame) const {
    if (!m_inputs.quotaDetail || !m_inputs.quotaDetail->placeHelp)
        return std::nullopt;
    return m_inputs.quotaDetail->placeHelp(help, toPanelFrame(railFrame));
}

std::function<std::optional<QRect>(QSize, const QRect&)> HUDView::helpPlacement() const {
    return
        [self = QPointer<const HUDView>(this)](QSize help, const QRect& railFrame) -> std::optional<QRect> {
            if (!self)
                return std::nullopt;
            return self->placeHelp(help, railFrame);
        };
}

void HUDView::tileHover(const QString& id, bool hovered, const QRect& railFrame) {
    setDetailHovered(id, hovered);
    if (!m_inputs.quotaDetail)
        return;
    if (hovered && id == liveWorkID()) {
        if (m_inputs.quotaDetail->showLiveWork)
            m_inputs.quotaDetail->showLiveWork(toPanelFrame(railFrame));
    } else if (hovered) {
        if (m_inputs.quotaDetail->showStorage) {
            const std::optional<DiskSpace> disk =
                m_inputs.liveWork ? m_inputs.liveWork->diskSpace() : std::optional<DiskSpace>();
            m_inputs.quotaDetail->showStorage(toPanelFrame(railFrame), disk,
                                              StorageBreakdown::load(*m_inputs.defaults));
        }
    } else if (m_inputs.quotaDetail->scheduleHide) {
        m_inputs.quotaDetail->scheduleHide(id);
    }
}

// MARK: - Actions

void HUDView::openAgentTask(const QString& snapshotID, const QString& taskID) {
    const QuotaRowView* row = m_rowViews.value(snapshotID);
    if (!row)
        return;
    const QuotaSnapshot snapshot = row->fields().snapshot;
    if (m_inputs.agentStore)
        m_inputs.agentStore->acknowledge(taskID);
    if (snapshot.toolID == AIToolID::chatGPT()) {
        if (m_inputs.openCodexTask)
            m_inputs.openCodexTask(taskID);
    } else if (m_inputs.openTool) {
        m_inputs.openTool(AIToolDescriptor::descriptor(snapshot));
    }
}

void HUDView::openTile(PaperweightID paperweight) {
    if (m_inputs.openResourcePaperweight)
        m_inputs.openResourcePaperweight(paperweight);
    else if (m_inputs.openBranches)
        m_inputs.openBranches();
}

void HUDView::chooseWeather(CruiseWeather weather) {
    // Announced to every view of these defaults, this one included.
    CruiseWeatherSetting::of(m_inputs.defaults)->setWeather(weather);
    updateSurface();
}

void HUDView::shakeTheSea() {
    if (m_appearance->reduceMotion())
        return;
    ++m_sailingShakeID;
    updateSurface();
}

QMenu* HUDView::makeContextMenu() {
    auto* menu = new QMenu;
    const ColorScheme scheme = m_appearance->colorScheme();
    QMenu* weatherMenu = menu->addMenu(QStringLiteral("Sailing weather"));
    auto* group = new QActionGroup(weatherMenu);
    group->setExclusive(true);
    const CruiseWeather chosen = sailingWeather();
    const QPointer<HUDView> self(this);
    for (const WeatherChoices::Choice& option : WeatherChoices::all()) {
        QAction* action = weatherMenu->addAction(symbolIcon(option.symbol, scheme), option.title);
        action->setCheckable(true);
        action->setChecked(option.weather == chosen);
        action->setData(CruiseWeatherCoding::rawValue(option.weather));
        group->addAction(action);
        const CruiseWeather weather = option.weather;
        connect(action, &QAction::triggered, this, [self, weather] {
            if (self)
                self->chooseWeather(weather);
        });
    }
    menu->addSeparator();
    QAction* shake =
        menu->addAction(symbolIcon(QStringLiteral("water.waves"), scheme), QStringLiteral("Shake the sea"));
    shake->setEnabled(!m_appearance->reduceMotion());
    connect(shake, &QAction::triggered, this, [self] {
        if (self)
            self->shakeTheSea();
    });
    return menu;
}

void HUDView::showContextMenu(const QPoint& globalPosition) {
    QMenu* menu = makeContextMenu();
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // The menu holds the pointer while open: the rail never hears it leave, so look again.
    const QPointer<HUDView> self(this);
    connect(menu, &QMenu::aboutToHide, this, [self] {
        if (self)
            self->recheckPointer();
    });
    menu->popup(globalPosition);
}

void HUDView::recheckPointer() {
    if (!m_inputs.pointerPosition || !m_host)
        return;
    const QRect onScreen(m_host->mapToGlobal(QPoint(0, 0)), m_host->size());
    const bool hovered = isVisible() && onScreen.contains(m_inputs.pointerPosition());
    if (hovered != m_isPanelHovered)
        setPanelHovered(hovered);
}

bool HUDView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_watchedWindow && (event->type() == QEvent::Move || event->type() == QEvent::Resize))
        updateOutOfSight();
    if (event->type() == QEvent::ContextMenu &&
        (watched == m_rail || (m_host && watched == m_host->viewport()))) {
        showContextMenu(static_cast<QContextMenuEvent*>(event)->globalPos());
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

// MARK: - Accessibility

QString HUDView::accessibleValue() const {
    return m_isRefreshing ? QStringLiteral("Refreshing") : QString();
}

QStringList HUDView::accessibilityActionNames() {
    return {refreshLabel, openSettingsAction, openBranchesAction};
}

void HUDView::performAccessibilityAction(const QString& name) {
    if (name == refreshLabel)
        refreshAll();
    else if (name == openSettingsAction && m_inputs.openSettings)
        m_inputs.openSettings();
    else if (name == openBranchesAction && m_inputs.openBranches)
        m_inputs.openBranches();
}

} // namespace tallix
