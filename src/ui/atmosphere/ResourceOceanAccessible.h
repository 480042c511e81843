#pragma once
// What assistive tools are told about an atmosphere view in ocean mode: a group named after the
// paperweight, the selected layer as its value, and one action per layer that selects it. Every
// text is read from the view when asked, so page updates cost nothing while no tool listens.
// Outside ocean mode the view is a plain widget. Main thread.
#include <QAccessibleWidget>

namespace tallix {

class UsageAtmosphereView;

class ResourceOceanAccessible : public QAccessibleWidget {
  public:
    explicit ResourceOceanAccessible(UsageAtmosphereView* view);

    // Registers the factory that makes this interface for every atmosphere view (once).
    static void install();

    QAccessible::Role role() const override;
    QString text(QAccessible::Text t) const override;
    void* interface_cast(QAccessible::InterfaceType t) override;

    QStringList actionNames() const override;
    QString localizedActionName(const QString& actionName) const override;
    QString localizedActionDescription(const QString& actionName) const override;
    QStringList keyBindingsForAction(const QString& actionName) const override;
    void doAction(const QString& actionName) override;

  private:
    UsageAtmosphereView* view() const;
    bool isOcean() const;
};

} // namespace tallix
