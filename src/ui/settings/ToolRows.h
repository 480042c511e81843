#pragma once
// The rows of the AI Tools page: a local tool with its status and expandable limits, a paired
// remote tool, a remote tool known only from saved limits, and one limit with its toggle and
// up and down buttons. Each row draws the record it is given and reports what the user did;
// a row is kept while its tool is listed, so a redraw keeps focus and the press of a drag.
#include "core/domain/AIToolDescriptor.h"
#include "core/domain/QuotaSnapshot.h"
#include "core/relay/RelayRemoteTool.h"
#include "core/tools/LocalToolGuidance.h"
#include "ui/settings/ToolReorderController.h"

#include <QHash>
#include <QSet>
#include <QWidget>

#include <functional>

class QCheckBox;
class QLabel;
class QToolButton;
class QVBoxLayout;

namespace tallix {

class AIToolIcon;
class SymbolView;

// What the limit rows of one tool report.
struct LimitRowActions {
    std::function<void(const QString& limitID, bool shown)> setShown;
    // -1 up, +1 down.
    std::function<void(const QuotaSnapshot& limit, int offset)> move;
};

// One limit: its type tag, a toggle named after it, and the up and down buttons.
class UsageTypeRow : public QWidget {
    Q_OBJECT
  public:
    UsageTypeRow(const LimitRowActions& actions, QWidget* parent = nullptr);

    void display(const QuotaSnapshot& limit, bool shown);
    const QuotaSnapshot& limit() const { return m_limit; }

    QLabel* tag() const { return m_tag; }
    QCheckBox* toggle() const { return m_toggle; }
    QToolButton* upButton() const { return m_up; }
    QToolButton* downButton() const { return m_down; }

  private:
    QuotaSnapshot m_limit;
    QLabel* m_tag = nullptr;
    QCheckBox* m_toggle = nullptr;
    QToolButton* m_up = nullptr;
    QToolButton* m_down = nullptr;
};

// A list of limit rows, kept by limit id.
class UsageTypeList : public QWidget {
    Q_OBJECT
  public:
    UsageTypeList(LimitRowActions actions, int indent, QWidget* parent = nullptr);

    void display(const QList<QuotaSnapshot>& limits, const QSet<QString>& hiddenLimitIDs);
    QList<UsageTypeRow*> rows() const;

  private:
    LimitRowActions m_actions;
    QVBoxLayout* m_layout = nullptr;
    QHash<QString, UsageTypeRow*> m_rows;
};

// What the tool rows report.
struct ToolRowActions {
    std::function<void(const AIToolID& tool, bool shown)> setShown;
    std::function<void(const AIToolID& tool)> toggleExpanded;
    LimitRowActions limits;
};

// The shared parts of a tool's controls: the rail toggle and the limit count with its chevron.
struct ToolRowData {
    QString name;
    bool shown = true;
    bool expanded = false;
    QList<QuotaSnapshot> limits;
    QSet<QString> hiddenLimitIDs;
};

class LocalToolRow : public ReorderableToolRow {
    Q_OBJECT
  public:
    LocalToolRow(const AIToolDescriptor& tool, ToolRowActions actions, QWidget* parent = nullptr);

    void display(const ToolRowData& data, const LocalToolGuidance::Presentation& presentation);

    QLabel* nameLabel() const { return m_name; }
    QLabel* statusLabel() const { return m_status; }
    QCheckBox* toggle() const { return m_toggle; }
    QToolButton* expander() const { return m_expander; }
    UsageTypeList* limits() const { return m_limits; }

  private:
    ToolRowActions m_actions;
    AIToolIcon* m_icon = nullptr;
    QLabel* m_name = nullptr;
    QLabel* m_status = nullptr;
    QCheckBox* m_toggle = nullptr;
    QToolButton* m_expander = nullptr;
    UsageTypeList* m_limits = nullptr;
};

class RemoteToolRow : public ReorderableToolRow {
    Q_OBJECT
  public:
    RemoteToolRow(const AIToolID& id, ToolRowActions actions,
                  std::function<void(const RelayRemoteTool&)> remove, QWidget* parent = nullptr);

    void display(const RelayRemoteTool& tool, const QString& connectionStatus, const ToolRowData& data,
                 bool removeEnabled);

    SymbolView* symbol() const { return m_symbol; }
    QLabel* nameLabel() const { return m_name; }
    QLabel* statusLabel() const { return m_status; }
    QCheckBox* toggle() const { return m_toggle; }
    QToolButton* expander() const { return m_expander; }
    QToolButton* removeButton() const { return m_remove; }

  private:
    ToolRowActions m_actions;
    std::function<void(const RelayRemoteTool&)> m_removeAction;
    RelayRemoteTool m_tool;
    SymbolView* m_symbol = nullptr;
    QLabel* m_name = nullptr;
    QLabel* m_status = nullptr;
    QCheckBox* m_toggle = nullptr;
    QToolButton* m_expander = nullptr;
    QToolButton* m_remove = nullptr;
};

// A remote tool known only from saved limits: icon, rail toggle, and its number of types.
class CachedToolRow : public QWidget {
    Q_OBJECT
  public:
    CachedToolRow(const AIToolDescriptor& tool, std::function<void(const AIToolID&, bool)> setShown,
                  QWidget* parent = nullptr);

    void display(bool shown, qsizetype limitCount);
    const AIToolDescriptor& tool() const { return m_tool; }

    QCheckBox* toggle() const { return m_toggle; }
    QLabel* countLabel() const { return m_count; }

  private:
    AIToolDescriptor m_tool;
    QCheckBox* m_toggle = nullptr;
    QLabel* m_count = nullptr;
};

} // namespace tallix
