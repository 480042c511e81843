#include "ui/update/WhatsNewView.h"

#include "ui/icons/SymbolIcon.h"

#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QVBoxLayout>

namespace tallix {

namespace {

// The text styles in their sizes relative to a 13-point body text.
QFont styled(const QFont& body, double points, QFont::Weight weight = QFont::Normal) {
    QFont font = body;
    if (body.pointSizeF() > 0)
        font.setPointSizeF(body.pointSizeF() * points / 13.0);
    else
        font.setPixelSize(qRound(body.pixelSize() * points / 13.0));
    font.setWeight(weight);
    return font;
}

// A size given in points of the design (a logical pixel each).
QFont fixedSize(const QFont& body, int pixels, QFont::Weight weight) {
    QFont font = body;
    font.setPixelSize(pixels);
    font.setWeight(weight);
    return font;
}

QColor secondaryColour(const QPalette& palette) {
    return palette.color(QPalette::PlaceholderText);
}

QLabel* plainLabel(const QString& text, const QFont& font, bool secondary = false, bool wraps = false) {
    auto* label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    label->setWordWrap(wraps);
    label->setTextInteractionFlags(Qt::NoTextInteraction);
    // By role, so the label follows a change of palette.
    if (secondary)
        label->setForegroundRole(QPalette::PlaceholderText);
    return label;
}

// A symbol of our set, optionally on a circle of the accent colour at 12 % opacity.
class SymbolBadge : public QWidget {
  public:
    SymbolBadge(QString symbol, int side, int symbolPixels, bool onCircle)
        : m_symbol(std::move(symbol)), m_symbolPixels(symbolPixels), m_onCircle(onCircle) {
        setFixedSize(side, side);
        setAccessibleName(QString()); // decoration only
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor accent = palette().color(QPalette::Highlight);
        if (m_onCircle) {
            QColor fill = accent;
            fill.setAlphaF(0.12f);
            painter.setPen(Qt::NoPen);
            painter.setBrush(fill);
            painter.drawEllipse(rect());
        }
        const QRectF glyph(
            QPointF(width() / 2.0 - m_symbolPixels / 2.0, height() / 2.0 - m_symbolPixels / 2.0),
            QSizeF(m_symbolPixels, m_symbolPixels));
        SymbolIcon::paint(painter, glyph, m_symbol, m_onCircle ? accent : secondaryColour(palette()));
    }

  private:
    QString m_symbol;
    int m_symbolPixels;
    bool m_onCircle;
};

// The application's icon, scaled to fit its square.
class ApplicationIcon : public QWidget {
  public:
    explicit ApplicationIcon(int side) { setFixedSize(side, side); }

  protected:
    void paintEvent(QPaintEvent*) override {
        QIcon icon = QApplication::windowIcon();
        if (icon.isNull())
            icon = QIcon(QStringLiteral(":/tallix.png"));
        QPainter painter(this);
        icon.paint(&painter, rect());
    }
};

} // namespace

WhatsNewView::WhatsNewView(Actions actions, QWidget* parent)
    : QWidget(parent), m_actions(std::move(actions)) {
    setMinimumSize(520, 520);
    setBackgroundRole(QPalette::Window);
    setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    m_scroll = new QScrollArea;
    m_scroll->setObjectName(QStringLiteral("notes"));
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    layout->addWidget(m_scroll, 1);

    auto* divider = new QFrame;
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Sunken);
    layout->addWidget(divider);
    m_divider = divider;

    auto* footer = new QHBoxLayout;
    m_footer = footer;
    footer->setContentsMargins(20, 14, 20, 14);
    footer->setSpacing(12);
    m_status = plainLabel({}, styled(font(), 10), true, true);
    m_status->setObjectName(QStringLiteral("statusText"));
    // At most two lines.
    m_status->setMaximumHeight(2 * m_status->fontMetrics().lineSpacing());
    footer->addWidget(m_status, 1, Qt::AlignVCenter);
    footer->addStretch();
    m_closeButton = new QPushButton(QStringLiteral("Close"));
    m_closeButton->setObjectName(QStringLiteral("closeButton"));
    m_closeButton->setAutoDefault(false);
    footer->addWidget(m_closeButton, 0, Qt::AlignVCenter);
    m_primary = new QPushButton;
    m_primary->setObjectName(QStringLiteral("primaryButton"));
    m_primary->setAutoDefault(false);
    m_primary->setDefault(true);
    footer->addWidget(m_primary, 0, Qt::AlignVCenter);
    layout->addLayout(footer);

    connect(m_closeButton, &QPushButton::clicked, this, [this] {
        if (m_actions.close)
            m_actions.close();
    });
    connect(m_primary, &QPushButton::clicked, this, [this] {
        if (m_actions.primary)
            m_actions.primary();
    });
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(escape, &QShortcut::activated, m_closeButton, &QPushButton::click);
    for (const int key : {int(Qt::Key_Return), int(Qt::Key_Enter)}) {
        auto* shortcut = new QShortcut(QKeySequence(key), this);
        connect(shortcut, &QShortcut::activated, this, &WhatsNewView::pressPrimary);
    }

    display(WhatsNewPresentation{}, UpdateStatus::idle());
}

int WhatsNewView::fittedHeight(int width) const {
    const QWidget* notes = m_scroll->widget();
    const int shown = notes->hasHeightForWidth() ? notes->heightForWidth(width) : notes->sizeHint().height();
    const int footer = m_footer->hasHeightForWidth() ? m_footer->totalHeightForWidth(width)
                                                     : m_footer->totalSizeHint().height();
    return shown + m_divider->sizeHint().height() + footer;
}

void WhatsNewView::pressPrimary() {
    if (!m_primary->isHidden() && m_primary->isEnabled())
        m_primary->click();
}

void WhatsNewView::display(const WhatsNewPresentation& presentation, const UpdateStatus& status) {
    if (m_shown != presentation) {
        m_scroll->setWidget(makeNotes(presentation));
        m_shown = presentation;
    }
    using Kind = UpdateStatus::Kind;
    const bool showsStatus = status.kind == Kind::available || status.kind == Kind::downloading ||
                             status.kind == Kind::preparing || status.kind == Kind::failed ||
                             presentation.isAvailableUpdate;
    m_status->setText(status.text());
    m_status->setVisible(showsStatus);
    m_primary->setText(status.primaryButtonTitle());
    m_primary->setVisible(presentation.isAvailableUpdate);
    m_primary->setEnabled(status.kind == Kind::available || status.kind == Kind::failed ||
                          status.kind == Kind::idle || status.kind == Kind::upToDate);
}

QWidget* WhatsNewView::makeNotes(const WhatsNewPresentation& presentation) const {
    auto* notes = new QWidget;
    auto* layout = new QVBoxLayout(notes);
    layout->setContentsMargins(38, 34, 38, 34);
    layout->setSpacing(26);

    const QFont body = font();
    auto* header = new QVBoxLayout;
    header->setSpacing(10);
    header->addWidget(new ApplicationIcon(68));
    auto* title = plainLabel(QStringLiteral("What’s New in Tallix ") + presentation.version,
                             fixedSize(body, 30, QFont::Bold), false, true);
    title->setObjectName(QStringLiteral("title"));
    header->addWidget(title);
    auto* headline =
        plainLabel(presentation.releaseNotes.headline, styled(body, 15, QFont::DemiBold), false, true);
    headline->setObjectName(QStringLiteral("headline"));
    header->addWidget(headline);
    auto* summary = plainLabel(presentation.releaseNotes.summary, body, true, true);
    summary->setObjectName(QStringLiteral("summary"));
    header->addWidget(summary);
    layout->addLayout(header);

    const QList<ReleaseHighlight>& highlights = presentation.releaseNotes.highlights;
    if (!highlights.isEmpty()) {
        auto* list = new QVBoxLayout;
        list->setSpacing(22);
        for (const ReleaseHighlight& highlight : highlights) {
            auto* row = new QWidget;
            row->setObjectName(QStringLiteral("highlight"));
            row->setAccessibleName(highlight.title + QStringLiteral(", ") + highlight.detail);
            auto* rowLayout = new QHBoxLayout(row);
            rowLayout->setContentsMargins(0, 0, 0, 0);
            rowLayout->setSpacing(16);
            rowLayout->addWidget(new SymbolBadge(highlight.systemImage, 36, 21, true), 0, Qt::AlignTop);
            auto* texts = new QVBoxLayout;
            texts->setSpacing(4);
            auto* highlightTitle =
                plainLabel(highlight.title, styled(body, 13, QFont::DemiBold), false, true);
            highlightTitle->setObjectName(QStringLiteral("highlightTitle"));
            texts->addWidget(highlightTitle);
            auto* detail = plainLabel(highlight.detail, body, true, true);
            detail->setObjectName(QStringLiteral("highlightDetail"));
            texts->addWidget(detail);
            rowLayout->addLayout(texts, 1);
            list->addWidget(row);
        }
        layout->addLayout(list);
    } else {
        auto* empty = new QWidget;
        empty->setObjectName(QStringLiteral("noReleaseNotes"));
        empty->setMinimumHeight(180);
        auto* emptyLayout = new QVBoxLayout(empty);
        emptyLayout->setSpacing(12);
        emptyLayout->addStretch();
        emptyLayout->addWidget(new SymbolBadge(QStringLiteral("checkmark.circle"), 34, 34, false), 0,
                               Qt::AlignHCenter);
        emptyLayout->addWidget(
            plainLabel(QStringLiteral("No additional release notes"), styled(body, 13, QFont::DemiBold)), 0,
            Qt::AlignHCenter);
        emptyLayout->addWidget(
            plainLabel(QStringLiteral("You have the latest installed version."), body, true), 0,
            Qt::AlignHCenter);
        emptyLayout->addStretch();
        layout->addWidget(empty);
    }
    layout->addStretch(1);
    return notes;
}

} // namespace tallix
