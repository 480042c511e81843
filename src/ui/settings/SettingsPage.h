#pragma once
// One settings page: a form drawn again from the stores whenever one of them, or the
// settings view's state, changes. Redraws are coalesced and happen after the event that
// caused them, so a control never goes away inside its own signal.
#include "ui/settings/SettingsStyle.h"

#include <QDateTime>
#include <QPointer>

#include <memory>

namespace tallix {

class ClockTimer;
class HUDSettingsView;
struct SettingsContext;

class SettingsPage : public SettingsForm {
    Q_OBJECT
  public:
    SettingsPage(HUDSettingsView* view, int topPadding, QWidget* parent = nullptr);
    ~SettingsPage() override;

    HUDSettingsView* view() const { return m_view; }
    const SettingsContext& context() const;

    // Draws the page from the current state now.
    virtual void reload() = 0;
    // Draws it once the current event is done.
    void scheduleReload();

  protected:
    // While shown, draws again when the first relative text ("5 minutes ago") of these dates
    // changes; each call replaces the last.
    void redrawWhenRelativeTextsChange(const QList<QDateTime>& dates);
    void hideEvent(QHideEvent* event) override;
    void showEvent(QShowEvent* event) override;

    // Redraws whenever the object sends the signal.
    template <class Sender, class Signal> void reloadOn(Sender* sender, Signal signal) {
        if (sender)
            connect(sender, signal, this, &SettingsPage::scheduleReload);
    }

  private:
    QPointer<HUDSettingsView> m_view;
    bool m_reloadScheduled = false;
    std::unique_ptr<ClockTimer> m_relativeTimer;
};

} // namespace tallix
