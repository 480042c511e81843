#pragma once
// A tick box with three states whose owner decides what a click does: ticked
// ("checkmark.square.fill", accent), not ticked ("square", secondary) or partly ticked
// ("minus.square.fill", accent; a group of which some rows are chosen). A click only runs
// the action; the new state comes back from the owner. It carries no name of its own.
#include "core/appearance/AppearanceSource.h"

#include <QAbstractButton>

#include <functional>
#include <optional>

namespace tallix {

class Checkbox : public QAbstractButton {
    Q_OBJECT
  public:
    Checkbox(std::optional<bool> state, std::function<void()> action, AppearanceSource* appearance = nullptr,
             QWidget* parent = nullptr);

    const std::optional<bool>& state() const { return m_state; }
    void setState(std::optional<bool> state);

    // "checkmark.square.fill", "square", "minus.square.fill".
    static QString symbol(std::optional<bool> state);
    // "On", "Off", "Some".
    static QString spokenValue(std::optional<bool> state);

    QSize sizeHint() const override { return QSize(18, 18); }

  protected:
    void paintEvent(QPaintEvent* event) override;
    void nextCheckState() override {}

  private:
    void describe();

    std::optional<bool> m_state;
    std::function<void()> m_action;
    AppearanceSource* m_appearance;
};

} // namespace tallix
