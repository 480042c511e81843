#include "ui/hudview/LegacyHUDView.h"
#include "core/async/Detached.h"
#include "core/settings/HUDSettings.h"
#include "core/usage/UsageStore.h"
#include "ui/drawing/SeparatorLine.h"
#include "ui/drawing/SystemColors.h"
#include "ui/hud/PanelScreenState.h"
#include "ui/hudview/HUDMetrics.h"
#include "ui/hudview/HUDRailValues.h"
#include "ui/hudview/ProgressSpinner.h"
#include "ui/hudview/RailRows.h"
#include "ui/hudview/RailText.h"
#include "ui/hudview/ScaledRailHost.h"
#include "ui/icons/AIToolIcon.h"

#include <QFontMetricsF>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyleOptionButton>
#include <QStylePainter>
#include <QVBoxLayout>

#include <cmath>

namespace tallix {

namespace {

// The rail is 84 points wide with 10 of padding on each side. A row's name and percent
// share what its padding, icon and spacing leave beside the icon.
constexpr int kPadding = 10;
constexpr int kContentWidth = int(HUDMetrics::railWidth) - 2 * kPadding;
constexpr int kScrollBarWidth = 6;
constexpr int kRowPadding = 4;
constexpr int kIconSize = 24;
constexpr int kRowSpacing = 10;
constexpr int kRowTextWidth = kContentWidth - 2 * kRowPadding - kIconSize - kRowSpacing;
constexpr int kStatusSpacing = 4;

// Narrow where the desktop has a condensed face: the rail holds few characters a line. In
// the rail's units, as every rail text is (RailText).
QFont smallFont() {
    QFont font;
    font.setPixelSize(11);
    font.setStretch(QFont::SemiCondensed);
    return font;
}

// A row's percent is shown whole: the same font in every row, the one "100%" fits.
QFont rowFont() {
    static const QFont font = RailText::shrunkUntil(smallFont(), [](const QFont& candidate) {
        return std::ceil(QFontMetricsF(candidate).horizontalAdvance(QStringLiteral("100%"))) <= kRowTextWidth;
    });
    return font;
}

// A push button whose title is shown whole: wrapped at spaces past the width given,
// never cut. Its font is set by whoever places it, small enough for the longest word.
class LegacyButton : public QPushButton {
  public:
    LegacyButton(const QString& title, bool flat, QWidget* parent) : QPushButton(title, parent) {
        setFlat(flat);
        setFocusPolicy(Qt::NoFocus);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }

    void setTextWidth(int width) {
        m_textWidth = width;
        updateGeometry();
    }
    // What the style puts around the title.
    QSize chrome() const {
        QStyleOptionButton option;
        initStyleOption(&option);
        option.rect = QRect(0, 0, 100, 100);
        const QRect contents = style()->subElementRect(QStyle::SE_PushButtonContents, &option, this);
        return QSize(100 - contents.width(), 100 - contents.height());
    }
    QSize textSize() const {
        const QSizeF size = RailText::wrappedSize(QFontMetricsF(font()), text(), m_textWidth);
        return QSize(int(std::ceil(size.width())), int(std::ceil(size.height())));
    }
    QSize sizeHint() const override {
        const QSize text = textSize();
        QStyleOptionButton option;
        initStyleOption(&option);
        // The style's height, but not its smallest width: the rail is narrower.
        const int styled = style()->sizeFromContents(QStyle::CT_PushButton, &option, text, this).height();
        return QSize(text.width() + chrome().width(), std::max(styled, text.height() + chrome().height()));
    }
    QSize minimumSizeHint() const override { return sizeHint(); }

  protected:
    void paintEvent(QPaintEvent*) override {
        QStylePainter painter(this);
        QStyleOptionButton option;
        initStyleOption(&option);
        painter.drawControl(QStyle::CE_PushButtonBevel, option);
        const QRect room = style()->subElementRect(QStyle::SE_PushButtonContents, &option, this);
        painter.drawItemText(room, Qt::AlignCenter | Qt::TextWordWrap, option.palette, isEnabled(), text(),
                             QPalette::ButtonText);
    }

  private:
    int m_textWidth = QWIDGETSIZE_MAX;
};

// The rows' scroll bar, in the room the rail's padding gives it: the scroll area reserves
// the bar's hint, not its fixed width.
class NarrowScrollBar : public QScrollBar {
  public:
    NarrowScrollBar() : QScrollBar(Qt::Vertical) { setFixedWidth(kScrollBarWidth); }
    QSize sizeHint() const override { return QSize(kScrollBarWidth, QScrollBar::sizeHint().height()); }
};

// A limit's name on one line, elided to the row's width.
class ElidedLabel : public QLabel {
  public:
    ElidedLabel(const QString& text, QWidget* parent) : QLabel(parent), m_fullText(text) {
        setTextFormat(Qt::PlainText);
        setAccessibleName(text);
        setMinimumWidth(0);
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    }

  protected:
    void resizeEvent(QResizeEvent* event) override {
        QLabel::resizeEvent(event);
        setText(QFontMetricsF(font()).elidedText(m_fullText, Qt::ElideRight,
                                                 std::max(0, contentsRect().width())));
    }

  private:
    QString m_fullText;
};

// The panel's own surface: the window background. This rail shows while no compositor
// runs, so nothing behind the window can show through: an opaque square, or the corners
// outside a rounded outline would show the panel's dark fill.
class LegacySurface : public QWidget {
  public:
    explicit LegacySurface(AppearanceSource* appearance) : m_appearance(appearance) {
        setAttribute(Qt::WA_TranslucentBackground);
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), SystemColors::windowBackground(m_appearance->colorScheme()));
    }

  private:
    AppearanceSource* m_appearance;
};

// The thin bar under a row's name: a grey track and the remaining share.
class LegacyBar : public QWidget {
  public:
    LegacyBar(LegacyHUDView::RowFigures figures, AppearanceSource* appearance, QWidget* parent)
        : QWidget(parent), m_figures(std::move(figures)), m_appearance(appearance) {
        setFixedHeight(5);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        const ColorScheme scheme = m_appearance->colorScheme();
        painter.fillRect(rect(), SystemColors::withOpacity(QColor(142, 142, 147), 0.25));
        const QColor fill = m_figures.isCritical ? SystemColors::red(scheme) : SystemColors::blue(scheme);
        painter.fillRect(QRectF(0, 0, m_figures.fill * width(), height()), fill);
    }

  private:
    LegacyHUDView::RowFigures m_figures;
    AppearanceSource* m_appearance;
};

class LegacyQuotaRow : public QWidget {
  public:
    LegacyQuotaRow(const QuotaSnapshot& snapshot, std::function<void(const AIToolDescriptor&)> openTool,
                   AppearanceSource* appearance, QWidget* parent)
        : QWidget(parent), m_snapshot(snapshot) {
        setAttribute(Qt::WA_TranslucentBackground);
        // The tool by its id alone: a remote tool shows the fallback row.
        const AIToolDescriptor tool = AIToolDescriptor::descriptor(snapshot.toolID);
        // As wide with a scroll bar as without: the bar stands in the rail's padding.
        setFixedWidth(kContentWidth);
        // Beside the icon, a rail this narrow has room for the percent and nothing more: the
        // name takes the row's whole width on a line of its own above them.
        auto* rows = new QVBoxLayout(this);
        rows->setContentsMargins(kRowPadding, 0, kRowPadding, 0);
        rows->setSpacing(2);
        m_name = new ElidedLabel(snapshot.displayName, this);
        m_name->setFont(rowFont());
        rows->addWidget(m_name);
        auto* layout = new QHBoxLayout;
        layout->setSpacing(kRowSpacing);
        rows->addLayout(layout);
        auto* icon = new QPushButton(this);
        icon->setFlat(true);
        icon->setFocusPolicy(Qt::NoFocus);
        icon->setAccessibleName(tool.name);
        auto* picture = new AIToolIcon(tool, kIconSize, false, std::nullopt, appearance, icon);
        picture->setAttribute(Qt::WA_TransparentForMouseEvents);
        icon->setFixedSize(kIconSize, kIconSize);
        // The picture keeps a margin around its 24 points.
        picture->move((kIconSize - picture->width()) / 2, (kIconSize - picture->height()) / 2);
        QObject::connect(icon, &QPushButton::clicked, this, [openTool = std::move(openTool), tool] {
            if (openTool)
                openTool(tool);
        });
        layout->addWidget(icon);
        auto* column = new QVBoxLayout;
        column->setSpacing(4);
        const LegacyHUDView::RowFigures figures = LegacyHUDView::figures(snapshot);
        m_percent = new QLabel(figures.percentText, this);
        m_percent->setTextFormat(Qt::PlainText);
        m_percent->setFont(rowFont());
        m_percent->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        column->addWidget(m_percent);
        column->addWidget(new LegacyBar(figures, appearance, this));
        layout->addLayout(column, 1);
    }

    const QuotaSnapshot& snapshot() const { return m_snapshot; }

  private:
    QuotaSnapshot m_snapshot;
    ElidedLabel* m_name;
    QLabel* m_percent;
};

QLabel* plainLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(smallFont());
    label->setMinimumWidth(1);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

// Sets one font on the status's items, the largest at which every word fits a line of
// room's width and the stack, spaced by spacing, fits its height.
void fitStatus(const QList<QWidget*>& items, int spacing, QSize room) {
    const auto fits = [&](const QFont& font) {
        int height = spacing * int(items.size() - 1);
        for (QWidget* item : items) {
            if (auto* button = dynamic_cast<LegacyButton*>(item)) {
                button->setFont(font);
                const QSize size = button->sizeHint();
                if (size.width() > room.width())
                    return false;
                height += size.height();
            } else if (auto* label = qobject_cast<QLabel*>(item)) {
                label->setFont(font);
                if (RailText::wrappedSize(QFontMetricsF(font), label->text(), room.width()).width() >
                    room.width())
                    return false;
                height += label->heightForWidth(room.width());
            } else {
                height += item->sizeHint().height();
            }
        }
        return height <= room.height();
    };
    fits(RailText::shrunkUntil(smallFont(), fits));
}

} // namespace

LegacyHUDView::LegacyHUDView(HUDViewInputs inputs, QWidget* parent)
    : QWidget(parent), m_inputs(std::move(inputs)),
      m_appearance(m_inputs.appearance ? m_inputs.appearance : AppearanceSource::shared()) {
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::NoFocus);
    m_rail = new LegacySurface(m_appearance);
    auto* layout = new QVBoxLayout(m_rail);
    // The rail keeps its size; its texts are fitted to it.
    layout->setSizeConstraint(QLayout::SetNoConstraint);
    // The rows' scroll bar stands in the right padding.
    layout->setContentsMargins(kPadding, kPadding, kPadding - kScrollBarWidth, kPadding);
    layout->setSpacing(8);
    m_host = new ScaledRailHost(m_rail, this);
    if (m_inputs.store)
        connect(m_inputs.store, &UsageStore::stateChanged, this, &LegacyHUDView::reload);
    if (m_inputs.settings)
        connect(m_inputs.settings, &HUDSettings::changed, this, &LegacyHUDView::reload);
    if (m_inputs.screenState)
        connect(m_inputs.screenState, &PanelScreenState::visibleHeightChanged, this, &LegacyHUDView::reload);
    connect(m_appearance, &AppearanceSource::changed, m_rail, qOverload<>(&QWidget::update));
    reload();
}

LegacyHUDView::~LegacyHUDView() {
    delete m_host;
    m_host = nullptr;
}

LegacyHUDView::RowFigures LegacyHUDView::figures(const QuotaSnapshot& snapshot) {
    const double p =
        std::isnan(snapshot.remainingPercent) ? 0 : std::clamp(snapshot.remainingPercent, 0.0, 100.0);
    const double rounded = std::round(p);
    return RowFigures{QString::number(static_cast<int>(rounded)) + QLatin1Char('%'), p / 100, p <= 10};
}

QSizeF LegacyHUDView::desiredSize() const {
    const double visibleHeight =
        m_inputs.screenState ? m_inputs.screenState->visibleHeight() : PanelScreenState::fallbackHeight;
    const double scale = m_inputs.settings ? m_inputs.settings->scale() : 1;
    return HUDMetrics::legacyDesiredSize(static_cast<int>(m_rows.size()), visibleHeight, scale);
}

double LegacyHUDView::railOpacity() const {
    return m_host->railOpacity();
}

QStringList LegacyHUDView::rowOrder() const {
    QStringList order;
    if (!m_rowsLayout)
        return order;
    for (int i = 0; i < m_rowsLayout->count(); ++i) {
        if (auto* row = dynamic_cast<LegacyQuotaRow*>(m_rowsLayout->itemAt(i)->widget()))
            order.append(row->snapshot().id);
    }
    return order;
}

QStringList LegacyHUDView::statusTexts() const {
    QStringList texts;
    if (!m_content || m_rowsArea)
        return texts;
    for (const QLabel* label : m_content->findChildren<QLabel*>())
        texts.append(label->text());
    for (const QPushButton* button : m_content->findChildren<QPushButton*>())
        texts.append(button->text());
    return texts;
}

QList<QPushButton*> LegacyHUDView::buttons() const {
    QList<QPushButton*> found;
    if (!m_content)
        return found;
    for (QPushButton* button : m_content->findChildren<QPushButton*>()) {
        if (!button->text().isEmpty())
            found.append(button);
    }
    return found;
}

QPushButton* LegacyHUDView::button(const QString& title) const {
    for (QPushButton* button : buttons()) {
        if (button->text() == title)
            return button;
    }
    return nullptr;
}

QSize LegacyHUDView::sizeHint() const {
    return m_host->sizeHint();
}

void LegacyHUDView::reload() {
    if (m_isReloading) {
        m_reloadAgain = true;
        return;
    }
    m_isReloading = true;
    do {
        m_reloadAgain = false;
        const UsageState state = m_inputs.store ? m_inputs.store->state() : UsageState::connecting();
        m_rows =
            HUDRailValues::shownRows(state, m_inputs.settings, m_hasAppeared ? &m_registeredIDs : nullptr);
        const ContentKey key{!m_rows.isEmpty(), state.kind(), state.message()};
        // With rows the state does not matter; without, the status depends on it.
        if (!m_contentKey || (key.hasRows != m_contentKey->hasRows) ||
            (!key.hasRows && (key.kind != m_contentKey->kind || key.message != m_contentKey->message))) {
            m_contentKey = key;
            rebuildContent(state);
        }
        if (!m_rows.isEmpty())
            updateRows();
        const double opacity = m_inputs.settings ? m_inputs.settings->opacity() : 1;
        m_host->setRailOpacity(opacity);
        layoutRail();
    } while (m_reloadAgain);
    m_isReloading = false;
}

void LegacyHUDView::rebuildContent(const UsageState& state) {
    if (m_content) {
        m_content->hide();
        m_content->deleteLater();
        m_content->setParent(nullptr);
    }
    m_content = new QWidget;
    m_content->setAttribute(Qt::WA_TranslucentBackground);
    m_rowsArea = nullptr;
    m_rowsLayout = nullptr;
    m_rowViews.clear();
    auto* layout = new QVBoxLayout(m_content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    const QPointer<LegacyHUDView> self(this);
    auto addButton = [&](QBoxLayout* into, const QString& title, std::function<void()> action, bool flat) {
        auto* button = new LegacyButton(title, flat, m_content);
        button->setFont(smallFont());
        connect(button, &QPushButton::clicked, this, [self, action = std::move(action)] {
            if (self)
                action();
        });
        into->addWidget(button, 0, Qt::AlignHCenter);
        return button;
    };

    if (!m_rows.isEmpty()) {
        m_rowsArea = RailRows::makeArea(m_content);
        m_rowsArea->setVerticalScrollBar(new NarrowScrollBar);
        auto* rows = new QWidget;
        rows->setAttribute(Qt::WA_TranslucentBackground);
        m_rowsLayout = new QVBoxLayout(rows);
        m_rowsLayout->setContentsMargins(0, 0, 0, 0);
        m_rowsLayout->setSpacing(8);
        m_rowsLayout->setAlignment(Qt::AlignTop);
        m_rowsArea->setWidget(rows);
        rows->setAutoFillBackground(false); // setWidget turned it on
        layout->addWidget(m_rowsArea, 1);
        auto* footer = new QVBoxLayout;
        footer->setContentsMargins(0, 0, kScrollBarWidth, 0);
        footer->setSpacing(8);
        footer->addWidget(new SeparatorLine(m_appearance, m_content));
        auto* buttons = new QHBoxLayout;
        buttons->setSpacing(0);
        LegacyButton* refreshButton =
            addButton(buttons, QStringLiteral("Refresh"), [this] { refresh(); }, true);
        buttons->addStretch();
        LegacyButton* settingsButton = addButton(
            buttons, QStringLiteral("Settings"),
            [this] {
                if (m_inputs.openSettings)
                    m_inputs.openSettings();
            },
            true);
        // Both titles whole on one line, in one font.
        const int chrome = refreshButton->chrome().width() + settingsButton->chrome().width();
        const QFont font = RailText::shrunkUntil(smallFont(), [&](const QFont& candidate) {
            const QFontMetricsF metrics(candidate);
            return std::ceil(metrics.horizontalAdvance(refreshButton->text())) +
                       std::ceil(metrics.horizontalAdvance(settingsButton->text())) + chrome <=
                   kContentWidth;
        });
        refreshButton->setFont(font);
        settingsButton->setFont(font);
        footer->addLayout(buttons);
        layout->addLayout(footer);
    } else {
        layout->setContentsMargins(0, 0, kScrollBarWidth, 0);
        auto* status = new QVBoxLayout;
        status->setSpacing(kStatusSpacing);
        switch (state.kind()) {
        case UsageState::Kind::unavailable:
            status->addWidget(plainLabel(state.message(), m_content));
            addButton(status, QStringLiteral("Open ChatGPT"), [this] { openChatGPT(); }, false);
            break;
        case UsageState::Kind::current:
        case UsageState::Kind::stale:
            break; // every limit hidden: the background alone
        case UsageState::Kind::connecting: {
            auto* spinner = new ProgressSpinner(16, m_appearance, m_inputs.clock, m_content);
            status->addWidget(spinner, 0, Qt::AlignHCenter);
            status->addWidget(plainLabel(QStringLiteral("Connecting\u2026"), m_content));
            break;
        }
        case UsageState::Kind::signedOut:
            addButton(status, QStringLiteral("Open ChatGPT to sign in"), [this] { openChatGPT(); }, false);
            break;
        case UsageState::Kind::empty:
            status->addWidget(plainLabel(QStringLiteral("No usage limits"), m_content));
            addButton(status, QStringLiteral("Retry"), [this] { refresh(); }, false);
            break;
        }
        QList<QWidget*> items;
        for (int i = 0; i < status->count(); ++i) {
            QWidget* item = status->itemAt(i)->widget();
            if (auto* button = dynamic_cast<LegacyButton*>(item))
                button->setTextWidth(kContentWidth - button->chrome().width());
            items.append(item);
        }
        const int height = int(desiredSize().height()) - 2 * kPadding;
        fitStatus(items, kStatusSpacing, QSize(kContentWidth, height));
        layout->addStretch();
        layout->addLayout(status);
        layout->addStretch();
    }
    m_rail->layout()->addWidget(m_content);
    m_content->show();
}

void LegacyHUDView::updateRows() {
    if (!m_rowsLayout)
        return;
    // A row is drawn from its snapshot once; a changed snapshot gets a new row.
    QHash<QString, QWidget*> kept;
    QList<QWidget*> ordered;
    for (const QuotaSnapshot& row : m_rows) {
        QWidget* view = m_rowViews.take(row.id);
        if (view && static_cast<LegacyQuotaRow*>(view)->snapshot() != row) {
            m_rowViews.insert(row.id, view); // removed below
            view = nullptr;
        }
        if (!view)
            view = new LegacyQuotaRow(row, m_inputs.openTool, m_appearance, m_rowsArea->widget());
        kept.insert(row.id, view);
        ordered.append(view);
    }
    RailRows::arrange(m_rowsLayout, ordered, m_rowViews, Qt::AlignLeft);
    m_rowViews = kept;
}

void LegacyHUDView::layoutRail() {
    const QSizeF size = desiredSize();
    const double scale = m_inputs.settings ? m_inputs.settings->scale() : 1;
    if (m_host->fitRail(size, scale)) {
        updateGeometry();
        m_host->centreInParent();
    }
    if (!m_hasAppeared)
        return;
    const QSizeF scaled = HUDMetrics::scaled(size, scale);
    if (m_reportedSize && *m_reportedSize == scaled)
        return;
    m_reportedSize = scaled;
    if (m_inputs.resizePanel)
        m_inputs.resizePanel(scaled);
}

void LegacyHUDView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    m_host->centreInParent();
}

void LegacyHUDView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    m_rail->show(); // shown and hidden with this view: its spinner stops while unseen
    if (m_hasAppeared)
        return;
    m_hasAppeared = true;
    reload();
}

void LegacyHUDView::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    m_rail->hide();
}

void LegacyHUDView::openChatGPT() {
    if (m_inputs.openTool)
        m_inputs.openTool(AIToolDescriptor::descriptor(AIToolID::chatGPT()));
}

void LegacyHUDView::refresh() {
    if (m_inputs.store)
        runDetached(m_inputs.store->requestRefresh(), "usage refresh from the simple rail");
}

} // namespace tallix
