#pragma once
// The control that picks the ship of the paperweight shown in the resource ocean: "Ship" and a
// pull-down menu of every ship, grouped by collection, the current one checked. It stores
// nothing: the page passes the current ship in and saves what choose is called with, also when
// the user picks the ship already chosen.
#include "core/appearance/AppearanceSource.h"
#include "core/paperweights/PaperweightShipKind.h"

#include <QHash>
#include <QWidget>

#include <functional>

class QAction;
class QLabel;
class QMenu;
class QToolButton;

namespace tallix {

class PaperweightShipPicker : public QWidget {
    Q_OBJECT
  public:
    explicit PaperweightShipPicker(std::function<void(PaperweightShipKind kind)> choose,
                                   AppearanceSource* appearance = nullptr, QWidget* parent = nullptr);

    void setSelected(PaperweightShipKind kind);
    PaperweightShipKind selected() const { return m_selected; }

    QToolButton* menuButton() const { return m_button; }
    QMenu* menu() const { return m_menu; }
    // The entry of a kind in its collection's submenu.
    QAction* action(PaperweightShipKind kind) const { return m_actions.value(kind); }
    // The title as the button shows it, shortened in the middle to fit.
    QString shownTitle() const;

  protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    void showTitle();

    std::function<void(PaperweightShipKind)> m_choose;
    AppearanceSource* m_appearance;
    PaperweightShipKind m_selected = PaperweightShipKind::galleon;
    QLabel* m_label;
    QToolButton* m_button;
    QMenu* m_menu;
    QHash<PaperweightShipKind, QAction*> m_actions;
};

} // namespace tallix
