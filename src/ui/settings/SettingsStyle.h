#pragma once
// The fonts, colours and small building blocks every settings page draws with: labels that
// show outside text literally, tinted captions, symbols, page links and the grouped form's
// sections.
#include "core/appearance/AppearanceSource.h"
#include "ui/drawing/TextStyle.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QFrame>
#include <QIcon>
#include <QLabel>
#include <QString>
#include <QWidget>

class QBoxLayout;
class QMessageBox;
class QHBoxLayout;
class QVBoxLayout;

namespace tallix {

namespace SettingsStyle {

enum class Tint { primary, secondary, tertiary, red, orange, green, accent };
using Size = TextStyle::Size;
using TextStyle::font;
// The colour of a text in the tint: a status colour or the accent made readable on the window.
QColor colour(Tint tint, AppearanceSource* appearance = nullptr);
// The colour of a symbol or a dot in the tint: the status colours as they are.
QColor markColour(Tint tint, AppearanceSource* appearance = nullptr);

// Paints the widget's text in the tint, now and whenever the appearance changes.
void tint(QWidget* widget, Tint tint);
// Every tinted widget below root again (after an appearance change).
void retint(QWidget* root);

// A label that shows its text exactly (never as markup).
QLabel* label(const QString& text, Size size = Size::body, Tint tint = Tint::primary, bool wraps = false);

// A pairing code: large, semibold and monospaced, selectable with the mouse and the keyboard.
QLabel* pairingCodeLabel();

// A button or check box title shows outside text literally ("&" is no mnemonic).
QString buttonText(const QString& text);

// A confirmation's explanation, shown literally (it may name a relay's tool).
void setPlainInformativeText(QMessageBox* box, const QString& text);

// One of our symbols as an icon for buttons.
QIcon symbolIcon(const QString& name, Tint tint, int side = 16);

} // namespace SettingsStyle

// One line of text cut at its end, with an ellipsis, when it does not fit.
class ElidingLabel : public QLabel {
    Q_OBJECT
  public:
    explicit ElidingLabel(QWidget* parent = nullptr);

    void setFullText(const QString& text);
    const QString& fullText() const { return m_fullText; }

    QSize minimumSizeHint() const override;
    QSize sizeHint() const override;

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    void elide();

    QString m_fullText;
};

// One symbol of our set in a fixed square.
class SymbolView : public QWidget {
    Q_OBJECT
  public:
    SymbolView(QString name, int side, SettingsStyle::Tint tint, QWidget* parent = nullptr);

    const QString& name() const { return m_name; }
    void setName(const QString& name);
    void setTint(SettingsStyle::Tint tint);

    QSize sizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QString m_name;
    int m_side;
    SettingsStyle::Tint m_tint;
};

// A row that opens a settings page: its title, then a chevron at the trailing edge; the
// whole row takes clicks.
class PageLinkButton : public QAbstractButton {
    Q_OBJECT
  public:
    explicit PageLinkButton(const QString& title, QWidget* parent = nullptr);

    QSize sizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;
};

// A check box whose box can be seen on a dark form: the style draws its rim from the window's
// colour, which all but vanishes there, so the rim is drawn again in a colour that reads at 3:1
// at least on what lies behind the box. Focused from the keyboard or disabled, the style's own
// rim shows.
class SettingsCheckBox : public QCheckBox {
    Q_OBJECT
  public:
    explicit SettingsCheckBox(const QString& text = {}, QWidget* parent = nullptr);

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    // The colour of the first ancestor that fills its background, else the window's.
    QColor behind() const;
};

// A section of the grouped form: a header above a box of rows, a footer below.
class SettingsSection : public QWidget {
    Q_OBJECT
  public:
    explicit SettingsSection(const QString& header = {}, QWidget* parent = nullptr);

    // The footer below the box; an empty text removes it.
    void setFooter(const QString& text);
    QLabel* footer() const { return m_footer; }
    QLabel* header() const { return m_header; }

    void addRow(QWidget* row);
    void addRow(QBoxLayout* row);
    QVBoxLayout* rows() const { return m_rows; }

  private:
    QLabel* m_header = nullptr;
    QFrame* m_box = nullptr;
    QVBoxLayout* m_rows = nullptr;
    QLabel* m_footer = nullptr;
};

// The frame every page's sections sit in: the standard side margins, the page's top padding
// and 28 below.
class SettingsForm : public QWidget {
    Q_OBJECT
  public:
    explicit SettingsForm(int topPadding, QWidget* parent = nullptr);

    SettingsSection* addSection(const QString& header = {});
    // The height the form needs at this width, both paddings included.
    int measuredHeight(int width) const;

  private:
    QVBoxLayout* m_sections = nullptr;
};

namespace SettingsRows {

// The label at the leading edge, the control at the trailing edge.
QHBoxLayout* labelled(const QString& title, QWidget* control);
// A title over a caption description, then the control (whose own label is hidden and whose
// accessible name is the title).
QHBoxLayout* described(const QString& title, const QString& description, QWidget* control);

} // namespace SettingsRows

} // namespace tallix
