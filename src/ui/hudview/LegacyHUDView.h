#pragma once
// The simple rail, shown when the desktop cannot draw translucent windows: plain rows (tool
// icon, limit name, remaining percent and a thin bar), then "Refresh" and "Settings"; a short
// status for the usage state when there is no row. No tiles, glass, weather, detail cards,
// agent lights, countdowns, dimming, context menu or footer. Main thread only.
#include "core/usage/UsageState.h"
#include "ui/hudview/HUDViewInputs.h"

#include <QHash>
#include <QPointer>
#include <QWidget>

#include <optional>

class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace tallix {

class ScaledRailHost;

class LegacyHUDView : public QWidget {
    Q_OBJECT
  public:
    // Uses the store, settings, screen state, openTool, openSettings and resizePanel.
    explicit LegacyHUDView(HUDViewInputs inputs, QWidget* parent = nullptr);
    ~LegacyHUDView() override;

    const QList<QuotaSnapshot>& rows() const { return m_rows; }
    QSizeF desiredSize() const;
    double railOpacity() const;

    // A row's percent text ("10%") and bar: filled fraction and whether it is red.
    struct RowFigures {
        QString percentText;
        double fill = 0; // 0...1
        bool isCritical = false;
    };
    static RowFigures figures(const QuotaSnapshot& snapshot);

    // What is shown, for the host and for checks.
    QWidget* rail() const { return m_rail; }
    ScaledRailHost* host() const { return m_host; }
    QStringList rowOrder() const;
    // The status texts and button titles shown in place of rows (empty with rows).
    QStringList statusTexts() const;
    QList<QPushButton*> buttons() const;
    QPushButton* button(const QString& title) const;

    QSize sizeHint() const override;

  protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    struct ContentKey {
        bool hasRows;
        UsageState::Kind kind;
        QString message;
        bool operator==(const ContentKey&) const = default;
    };

    void reload();
    void rebuildContent(const UsageState& state);
    void updateRows();
    void layoutRail();
    void openChatGPT();
    void refresh();

    HUDViewInputs m_inputs;
    AppearanceSource* m_appearance;
    QWidget* m_rail = nullptr;
    ScaledRailHost* m_host = nullptr;
    QWidget* m_content = nullptr;
    QScrollArea* m_rowsArea = nullptr;
    QVBoxLayout* m_rowsLayout = nullptr;
    QHash<QString, QWidget*> m_rowViews;
    std::optional<ContentKey> m_contentKey;
    QList<QuotaSnapshot> m_rows;
    std::optional<QStringList> m_registeredIDs;
    std::optional<QSizeF> m_reportedSize;
    bool m_hasAppeared = false;
    bool m_isReloading = false;
    bool m_reloadAgain = false;
};

} // namespace tallix
