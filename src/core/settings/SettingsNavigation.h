#pragma once
// The route of the settings pages: other parts push the page they want opened; an empty
// route is the first page.
#include <QList>
#include <QObject>

namespace tallix {

// A settings page that other parts can open.
enum class SettingsDestination { aiTools, remoteToolPairing, iPhoneSync, feedback };

class SettingsNavigation : public QObject {
    Q_OBJECT
  public:
    explicit SettingsNavigation(QObject* parent = nullptr) : QObject(parent) {}

    const QList<SettingsDestination>& route() const { return m_route; }
    // Publishes every assignment, also of the same route.
    void setRoute(QList<SettingsDestination> route) {
        m_route = std::move(route);
        emit routeChanged();
    }
    void push(SettingsDestination destination) {
        m_route.append(destination);
        emit routeChanged();
    }

  signals:
    void routeChanged();

  private:
    QList<SettingsDestination> m_route;
};

} // namespace tallix
