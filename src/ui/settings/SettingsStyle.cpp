#include "ui/settings/SettingsStyle.h"

#include "ui/drawing/FocusRing.h"
#include "ui/drawing/SystemColors.h"
#include "ui/icons/SymbolIcon.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QMessageBox>
#include <QPainter>
#include <QPixmap>
#include <QStyleOptionButton>
#include <QVBoxLayout>

namespace tallix {

namespace {

const char* const tintProperty = "tallixSettingsTint";

void applyTint(QWidget* widget, SettingsStyle::Tint tint) {
    QPalette palette = widget->palette();
    const QColor colour = SettingsStyle::colour(tint);
    palette.setColor(QPalette::WindowText, colour);
    palette.setColor(QPalette::Text, colour);
    palette.setColor(QPalette::ButtonText, colour);
    widget->setPalette(palette);
}

} // namespace

namespace SettingsStyle {

QColor colour(Tint tint, AppearanceSource* appearance) {
    const ColorScheme scheme = (appearance ? appearance : AppearanceSource::shared())->colorScheme();
    switch (tint) {
    case Tint::primary:
        return SystemColors::primary(scheme);
    case Tint::secondary:
        return SystemColors::secondary(scheme);
    case Tint::tertiary:
        return SystemColors::withOpacity(SystemColors::secondary(scheme), 0.6);
    case Tint::red:
        return SystemColors::tintedText(SystemColors::red(scheme), scheme);
    case Tint::orange:
        return SystemColors::tintedText(SystemColors::orange(scheme), scheme);
    case Tint::green:
        return SystemColors::tintedText(SystemColors::green(scheme), scheme);
    case Tint::accent:
        // Links and titles are drawn in it: the plain accent is too faint on the window.
        return SystemColors::tintedText(SystemColors::blue(scheme), scheme);
    }
    return SystemColors::primary(scheme);
}

QColor markColour(Tint tint, AppearanceSource* appearance) {
    const ColorScheme scheme = (appearance ? appearance : AppearanceSource::shared())->colorScheme();
    if (tint == Tint::red)
        return SystemColors::red(scheme);
    if (tint == Tint::orange)
        return SystemColors::orange(scheme);
    if (tint == Tint::green)
        return SystemColors::green(scheme);
    return colour(tint, appearance);
}

void tint(QWidget* widget, Tint tint) {
    const bool wasTinted = widget->property(tintProperty).isValid();
    widget->setProperty(tintProperty, static_cast<int>(tint));
    applyTint(widget, tint);
    if (wasTinted)
        return;
    // Every window follows a change of scheme, not only the settings that retint themselves.
    QObject::connect(AppearanceSource::shared(), &AppearanceSource::changed, widget, [widget] {
        applyTint(widget, static_cast<Tint>(widget->property(tintProperty).toInt()));
    });
}

void retint(QWidget* root) {
    const auto widgets = root->findChildren<QWidget*>();
    for (QWidget* widget : widgets) {
        const QVariant tint = widget->property(tintProperty);
        if (tint.isValid())
            applyTint(widget, static_cast<Tint>(tint.toInt()));
        widget->update();
    }
}

QLabel* label(const QString& text, Size size, Tint tintValue, bool wraps) {
    auto* label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    label->setFont(font(size));
    label->setWordWrap(wraps);
    if (tintValue != Tint::primary)
        tint(label, tintValue);
    return label;
}

QLabel* pairingCodeLabel() {
    QLabel* code = label({}, Size::title2);
    QFont codeFont = font(Size::title2, QFont::DemiBold);
    codeFont.setFamily(QStringLiteral("monospace"));
    codeFont.setStyleHint(QFont::Monospace);
    code->setFont(codeFont);
    code->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    return code;
}

QString buttonText(const QString& text) {
    QString escaped = text;
    return escaped.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

void setPlainInformativeText(QMessageBox* box, const QString& text) {
    box->setInformativeText(text);
    // The box makes this label itself, taking markup as markup.
    if (auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"))) {
        label->setTextFormat(Qt::PlainText);
        label->setOpenExternalLinks(false);
    }
}

QIcon symbolIcon(const QString& name, Tint tintValue, int side) {
    const qreal ratio = qApp ? qApp->devicePixelRatio() : 1.0;
    QPixmap pixmap(QSize(side, side) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    SymbolIcon::paint(painter, QRectF(0, 0, side, side), name, markColour(tintValue));
    painter.end();
    return QIcon(pixmap);
}

} // namespace SettingsStyle

ElidingLabel::ElidingLabel(QWidget* parent) : QLabel(parent) {
    setTextFormat(Qt::PlainText);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void ElidingLabel::setFullText(const QString& text) {
    m_fullText = text;
    setAccessibleName(text);
    elide();
    updateGeometry();
}

QSize ElidingLabel::minimumSizeHint() const {
    return {0, QLabel::minimumSizeHint().height()};
}

QSize ElidingLabel::sizeHint() const {
    return {fontMetrics().horizontalAdvance(m_fullText) + 2, QLabel::sizeHint().height()};
}

void ElidingLabel::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    elide();
}

void ElidingLabel::elide() {
    setText(fontMetrics().elidedText(m_fullText, Qt::ElideRight, contentsRect().width()));
}

SymbolView::SymbolView(QString name, int side, SettingsStyle::Tint tint, QWidget* parent)
    : QWidget(parent), m_name(std::move(name)), m_side(side), m_tint(tint) {
    setFixedSize(side, side);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void SymbolView::setName(const QString& name) {
    if (name == m_name)
        return;
    m_name = name;
    update();
}

void SymbolView::setTint(SettingsStyle::Tint tint) {
    if (tint == m_tint)
        return;
    m_tint = tint;
    update();
}

QSize SymbolView::sizeHint() const {
    return {m_side, m_side};
}

void SymbolView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    SymbolIcon::paint(painter, QRectF(rect()), m_name, SettingsStyle::markColour(m_tint));
}

PageLinkButton::PageLinkButton(const QString& title, QWidget* parent) : QAbstractButton(parent) {
    setText(title);
    setAccessibleName(title);
    setAccessibleDescription(QStringLiteral("Opens ") + title);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QSize PageLinkButton::sizeHint() const {
    const QFontMetrics metrics(font());
    return {metrics.horizontalAdvance(text()) + 40, std::max(metrics.height() + 8, 24)};
}

void PageLinkButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (isDown())
        painter.fillRect(
            rect(), SystemColors::withOpacity(SettingsStyle::colour(SettingsStyle::Tint::secondary), 0.15));
    painter.setPen(SettingsStyle::colour(SettingsStyle::Tint::primary));
    const QRect textRect = rect().adjusted(0, 0, -24, 0);
    painter.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
                     fontMetrics().elidedText(text(), Qt::ElideRight, textRect.width()));
    const QRectF chevron(width() - 14, (height() - 12) / 2.0, 12, 12);
    // A mark of a control, in the softer tint but 3:1 at least on the box the row sits in: its
    // thin strokes show paler than their colour, so the colour is one a text would read in.
    const QColor box = palette().color(QPalette::Base);
    const QColor mark = SystemColors::over(SettingsStyle::colour(SettingsStyle::Tint::tertiary), box);
    SymbolIcon::paint(painter, chevron, QStringLiteral("chevron.right"), SystemColors::readable(mark, box));
    if (FocusRing::shows(this))
        FocusRing::paint(painter, QRectF(rect()), 4,
                         FocusRing::colour(AppearanceSource::shared()->colorScheme()));
}

SettingsCheckBox::SettingsCheckBox(const QString& text, QWidget* parent) : QCheckBox(text, parent) {}

QColor SettingsCheckBox::behind() const {
    for (const QWidget* widget = parentWidget(); widget; widget = widget->parentWidget())
        if (widget->autoFillBackground())
            return widget->palette().color(widget->backgroundRole());
    return palette().color(QPalette::Window);
}

void SettingsCheckBox::paintEvent(QPaintEvent* event) {
    QCheckBox::paintEvent(event);
    if (!isEnabled())
        return;
    QStyleOptionButton option;
    initStyleOption(&option);
    const QRect box = style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, this);
    QPainter painter(this);
    // The style's focus look is a tinted rim, which a rim of 3:1 hides: the ring takes its place.
    if (FocusRing::shows(this)) {
        FocusRing::paint(painter, QRectF(box), 2,
                         FocusRing::colour(AppearanceSource::shared()->colorScheme()));
        return;
    }
    painter.setPen(QPen(SystemColors::readable(palette().color(QPalette::Mid), behind(), 3), 1));
    painter.setBrush(Qt::NoBrush);
    // On the pixels of the style's own rim.
    painter.drawRect(QRectF(box).adjusted(0.5, 0.5, -0.5, -0.5));
}

SettingsSection::SettingsSection(const QString& header, QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    if (!header.isEmpty()) {
        m_header = SettingsStyle::label(header, SettingsStyle::Size::callout, SettingsStyle::Tint::secondary);
        m_header->setFont(SettingsStyle::font(SettingsStyle::Size::callout, QFont::DemiBold));
        m_header->setAccessibleName(header);
        layout->addWidget(m_header);
    }
    m_box = new QFrame;
    m_box->setObjectName(QStringLiteral("settingsSectionBox"));
    m_box->setFrameShape(QFrame::StyledPanel);
    m_box->setBackgroundRole(QPalette::Base);
    m_box->setAutoFillBackground(true);
    m_rows = new QVBoxLayout(m_box);
    m_rows->setContentsMargins(12, 10, 12, 10);
    m_rows->setSpacing(10);
    layout->addWidget(m_box);
}

void SettingsSection::setFooter(const QString& text) {
    if (text.isEmpty()) {
        delete m_footer;
        m_footer = nullptr;
        return;
    }
    if (!m_footer) {
        m_footer =
            SettingsStyle::label(text, SettingsStyle::Size::caption, SettingsStyle::Tint::secondary, true);
        layout()->addWidget(m_footer);
    }
    m_footer->setText(text);
}

void SettingsSection::addRow(QWidget* row) {
    m_rows->addWidget(row);
}

void SettingsSection::addRow(QBoxLayout* row) {
    m_rows->addLayout(row);
}

SettingsForm::SettingsForm(int topPadding, QWidget* parent) : QWidget(parent) {
    m_sections = new QVBoxLayout(this);
    m_sections->setContentsMargins(20, topPadding, 20, 28);
    m_sections->setSpacing(20);
    // Sections keep their own height; the room left over stays below them.
    m_sections->addStretch(1);
}

SettingsSection* SettingsForm::addSection(const QString& header) {
    auto* section = new SettingsSection(header);
    m_sections->insertWidget(m_sections->count() - 1, section);
    return section;
}

int SettingsForm::measuredHeight(int width) const {
    QLayout* layout = this->layout();
    if (layout->hasHeightForWidth())
        return layout->totalHeightForWidth(width);
    return layout->totalSizeHint().height();
}

namespace SettingsRows {

QHBoxLayout* labelled(const QString& title, QWidget* control) {
    auto* row = new QHBoxLayout;
    row->setSpacing(12);
    auto* label = SettingsStyle::label(title);
    label->setBuddy(control);
    row->addWidget(label);
    row->addStretch(1);
    row->addWidget(control);
    if (control->accessibleName().isEmpty())
        control->setAccessibleName(title);
    return row;
}

QHBoxLayout* described(const QString& title, const QString& description, QWidget* control) {
    auto* row = new QHBoxLayout;
    row->setSpacing(12);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(SettingsStyle::label(title));
    texts->addWidget(SettingsStyle::label(description, SettingsStyle::Size::caption,
                                          SettingsStyle::Tint::secondary, true));
    row->addLayout(texts, 1);
    row->addWidget(control, 0, Qt::AlignVCenter);
    control->setAccessibleName(title);
    return row;
}

} // namespace SettingsRows

} // namespace tallix
