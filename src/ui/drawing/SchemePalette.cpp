#include "ui/drawing/SchemePalette.h"

#include "ui/drawing/SystemColors.h"

#include <QApplication>
#include <QEvent>
#include <QScopedValueRollback>

namespace tallix {

namespace {

struct Colours {
    QColor window;
    QColor base;
    QColor alternateBase;
    QColor button;
    QColor tooltip;
    // Selected rows and text: white reads on it at 4.5:1 and more.
    QColor highlight;
    QColor disabledHighlight;
    QColor visitedLink;
};

Colours colours(ColorScheme scheme) {
    if (scheme == ColorScheme::dark)
        return {SystemColors::windowBackground(scheme),
                QColor(30, 30, 30),
                QColor(40, 40, 40),
                QColor(60, 60, 60),
                QColor(60, 60, 60),
                QColor(0, 88, 208),
                QColor(90, 90, 90),
                QColor(191, 90, 242)};
    return {SystemColors::windowBackground(scheme),
            QColor(255, 255, 255),
            QColor(245, 245, 245),
            QColor(252, 252, 252),
            QColor(255, 255, 255),
            QColor(0, 99, 225),
            QColor(145, 145, 145),
            QColor(175, 82, 222)};
}

} // namespace

SchemePalette::SchemePalette(AppearanceSource* appearance, QObject* parent)
    : QObject(parent), m_appearance(appearance) {
    if (m_appearance)
        connect(m_appearance, &AppearanceSource::changed, this, &SchemePalette::judge);
    qApp->installEventFilter(this);
    judge();
}

SchemePalette::~SchemePalette() {
    if (!m_applied)
        return;
    m_applied = false;
    setApplicationPalette(m_platform);
}

QPalette SchemePalette::palette(ColorScheme scheme) {
    const Colours c = colours(scheme);
    // The texts in the scheme's own colours, made opaque over the window: the palette's
    // colours are also mixed and compared by the style, which expects solid ones.
    const QColor text = SystemColors::over(SystemColors::primary(scheme), c.window);
    const QColor secondary = SystemColors::over(SystemColors::secondary(scheme), c.window);
    // Very different from the window's text, for text on the darker bevels.
    const QColor bright = scheme == ColorScheme::dark ? QColor(Qt::black) : QColor(Qt::white);

    // Bevels as the Fusion style derives them from its button colour.
    const QColor light = c.button.lighter(150);
    const QColor dark = c.button.darker(150);
    const QColor mid = c.button.darker(130);
    QPalette palette;
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        const bool disabled = group == QPalette::Disabled;
        palette.setColor(group, QPalette::Window, c.window);
        palette.setColor(group, QPalette::WindowText, disabled ? secondary : text);
        palette.setColor(group, QPalette::Base, disabled ? c.window : c.base);
        palette.setColor(group, QPalette::AlternateBase, c.alternateBase);
        palette.setColor(group, QPalette::Text, disabled ? secondary : text);
        palette.setColor(group, QPalette::PlaceholderText, secondary);
        palette.setColor(group, QPalette::Button, c.button);
        palette.setColor(group, QPalette::ButtonText, disabled ? secondary : text);
        palette.setColor(group, QPalette::BrightText, bright);
        palette.setColor(group, QPalette::Light, light);
        palette.setColor(group, QPalette::Midlight, mid.lighter(110));
        palette.setColor(group, QPalette::Mid, mid);
        palette.setColor(group, QPalette::Dark, dark);
        palette.setColor(group, QPalette::Shadow, dark.darker(135));
        palette.setColor(group, QPalette::Highlight, disabled ? c.disabledHighlight : c.highlight);
        palette.setColor(group, QPalette::HighlightedText, Qt::white);
        palette.setColor(group, QPalette::Link, SystemColors::readable(SystemColors::blue(scheme), c.base));
        palette.setColor(group, QPalette::LinkVisited, c.visitedLink);
        palette.setColor(group, QPalette::ToolTipBase, c.tooltip);
        palette.setColor(group, QPalette::ToolTipText, text);
    }
    return palette;
}

ColorScheme SchemePalette::schemeOf(const QPalette& palette) {
    return palette.color(QPalette::Window).lightnessF() < 0.5 ? ColorScheme::dark : ColorScheme::light;
}

QPalette SchemePalette::platformPalette() const {
    return m_applied ? m_platform : QGuiApplication::palette();
}

bool SchemePalette::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::ApplicationPaletteChange && watched == qApp && !m_setting) {
        // A palette of someone else's (the platform's, after a theme change) replaced ours:
        // it is now the one to give back.
        m_applied = false;
        judge();
    }
    return QObject::eventFilter(watched, event);
}

void SchemePalette::judge() {
    // A palette put in place or given back can change the scheme itself (with no preference,
    // the platform's palette decides it), and the news arrives while we judge: the rounds
    // below read the scheme afresh after every change, so a judgement asked meanwhile is one
    // of them.
    if (!m_appearance || m_judging)
        return;
    const QScopedValueRollback judging(m_judging, true);
    // Each change settles in a round or two; a scheme and palette that kept turning each
    // other over would stop here rather than hang.
    for (int round = 0; round < 8; ++round)
        if (settle())
            return;
}

bool SchemePalette::settle() {
    const ColorScheme scheme = m_appearance->colorScheme();
    if (schemeOf(platformPalette()) == scheme) {
        if (!m_applied)
            return true;
        m_applied = false;
        // What comes back may differ from what we kept (a theme change under ours), and may
        // change the scheme: judged in the next round.
        setApplicationPalette(m_platform);
        return false;
    }
    if (m_applied && m_appliedScheme == scheme)
        return true;
    if (!m_applied)
        m_platform = QGuiApplication::palette();
    m_applied = true;
    m_appliedScheme = scheme;
    setApplicationPalette(palette(scheme));
    return false;
}

void SchemePalette::setApplicationPalette(const QPalette& palette) {
    const QScopedValueRollback setting(m_setting, true);
    QApplication::setPalette(palette);
}

} // namespace tallix
