#pragma once
// Stand-in for the ship picker with pictures until the paperweights arrive: a labelled menu
// of the ships by their names, with the picker's interface (the selected ship, and choose
// called with the ship the user picks).
#include "core/paperweights/PaperweightShipKind.h"

#include <QWidget>

#include <functional>

class QComboBox;

namespace tallix {

class PaperweightShipPicker : public QWidget {
    Q_OBJECT
  public:
    explicit PaperweightShipPicker(std::function<void(PaperweightShipKind kind)> choose,
                                   QWidget* parent = nullptr);

    void setSelected(PaperweightShipKind kind);
    PaperweightShipKind selected() const { return m_selected; }
    QComboBox* menu() const { return m_menu; }

  private:
    std::function<void(PaperweightShipKind)> m_choose;
    PaperweightShipKind m_selected = PaperweightShipKind::galleon;
    QComboBox* m_menu = nullptr;
};

} // namespace tallix
