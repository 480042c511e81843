#pragma once
// The top of the main window's page: "AI tools usage" with one card per connected tool in
// a grid of equal-height cards, in the user's order and without the readings they hid. With
// nothing to show it says why in one line and offers a refresh.
#include "core/usage/UsageState.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QGridLayout;
class QLabel;
class QPushButton;

namespace tallix {

class HUDSettings;
class MainQuotaTool;
class ProgressSpinner;
class UsageStore;

class MainUsageOverview : public QWidget {
    Q_OBJECT
  public:
    static constexpr int minimumCardWidth = 210;
    static constexpr int columnSpacing = 16;
    static constexpr int rowSpacing = 12;

    // openSettings: the settings command, behind "Manage Tools…".
    MainUsageOverview(UsageStore* store, HUDSettings* settings, std::function<void()> openSettings,
                      QWidget* parent = nullptr);

    // The distinct tools of the readings, in the order they first appear.
    static QList<AIToolID> toolIDs(const QList<QuotaSnapshot>& snapshots);
    // The line shown when no reading is visible; readings of the state count before hiding.
    static QString emptyText(const UsageState& state);

    // Shows the state as the store would publish it.
    void display(const UsageState& state);

    int cardContentHeight() const { return m_cardContentHeight; }
    QList<MainQuotaTool*> cards() const { return m_cards; }
    QWidget* emptyRow() const { return m_emptyRow; }
    QLabel* emptyLabel() const { return m_emptyLabel; }
    ProgressSpinner* spinner() const { return m_spinner; }
    QPushButton* refreshButton() const { return m_refresh; }
    QPushButton* manageButton() const { return m_manage; }
    QWidget* staleLabel() const { return m_stale; }
    int columnCount() const { return m_columns; }

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    void redisplay();
    void placeCards();
    void measureCards();
    int columnsFor(int width) const;

    QPointer<UsageStore> m_store;
    QPointer<HUDSettings> m_settings;
    std::function<void()> m_openSettings;
    UsageState m_state = UsageState::connecting();
    std::optional<QList<QuotaSnapshot>> m_shown; // the visible readings the cards show

    QPushButton* m_manage = nullptr;
    QWidget* m_emptyRow = nullptr;
    ProgressSpinner* m_spinner = nullptr;
    QLabel* m_emptyLabel = nullptr;
    QPushButton* m_refresh = nullptr;
    QWidget* m_readings = nullptr;
    QWidget* m_stale = nullptr;
    QWidget* m_grid = nullptr;
    QGridLayout* m_gridLayout = nullptr;
    QList<MainQuotaTool*> m_cards;
    int m_cardContentHeight = 0;
    int m_columns = 1;
};

} // namespace tallix
