#include "ui/atmosphere/ResourceOceanAccessible.h"

#include "core/sailing/ResourceOceanLayout.h"
#include "ui/atmosphere/UsageAtmosphereView.h"

namespace tallix {

namespace {

// Spoken without the ellipsis the label shows.
QString spokenSize(const PaperweightLayer& layer) {
    return layer.isMeasuring ? QStringLiteral("Measuring") : ResourceOceanLayout::sizeText(layer);
}

QString showActionName(const PaperweightLayer& layer) {
    return QStringLiteral("Show ") + layer.title + QStringLiteral(", ") + spokenSize(layer);
}

QAccessibleInterface* oceanAccessibleFactory(const QString&, QObject* object) {
    if (auto* view = qobject_cast<UsageAtmosphereView*>(object))
        return new ResourceOceanAccessible(view);
    return nullptr;
}

} // namespace

ResourceOceanAccessible::ResourceOceanAccessible(UsageAtmosphereView* view) : QAccessibleWidget(view) {}

void ResourceOceanAccessible::install() {
    static const bool installed = [] {
        QAccessible::installFactory(&oceanAccessibleFactory);
        return true;
    }();
    Q_UNUSED(installed);
}

UsageAtmosphereView* ResourceOceanAccessible::view() const {
    return static_cast<UsageAtmosphereView*>(widget());
}

bool ResourceOceanAccessible::isOcean() const {
    return view() && view()->isOceanMode();
}

QAccessible::Role ResourceOceanAccessible::role() const {
    return isOcean() ? QAccessible::Grouping : QAccessibleWidget::role();
}

QString ResourceOceanAccessible::text(QAccessible::Text t) const {
    if (!isOcean())
        return QAccessibleWidget::text(t);
    const PaperweightConfiguration& configuration = *view()->resourceConfiguration();
    switch (t) {
    case QAccessible::Name:
        return (configuration.id == PaperweightID::memory ? QStringLiteral("Memory")
                                                          : QStringLiteral("Storage")) +
               QStringLiteral(" ocean");
    case QAccessible::Description:
    case QAccessible::Help:
        return QStringLiteral("Select an ocean layer to explore it. Drag the water to make waves.");
    case QAccessible::Value:
        for (const PaperweightLayer& layer : ResourceOceanLayout::selectableLayers(configuration))
            if (layer.id == view()->selectedResourceLayerID())
                return QStringLiteral("Selected ") + layer.title + QStringLiteral(", ") + spokenSize(layer);
        return QString();
    default:
        return QAccessibleWidget::text(t);
    }
}

void* ResourceOceanAccessible::interface_cast(QAccessible::InterfaceType t) {
    if (t == QAccessible::ActionInterface)
        return static_cast<QAccessibleActionInterface*>(this);
    return QAccessibleWidget::interface_cast(t);
}

QStringList ResourceOceanAccessible::actionNames() const {
    if (!isOcean())
        return QAccessibleWidget::actionNames();
    QStringList names;
    for (const PaperweightLayer& layer :
         ResourceOceanLayout::selectableLayers(*view()->resourceConfiguration()))
        names.append(showActionName(layer));
    return names;
}

QString ResourceOceanAccessible::localizedActionName(const QString& actionName) const {
    return isOcean() ? actionName : QAccessibleWidget::localizedActionName(actionName);
}

QString ResourceOceanAccessible::localizedActionDescription(const QString& actionName) const {
    return isOcean() ? actionName : QAccessibleWidget::localizedActionDescription(actionName);
}

QStringList ResourceOceanAccessible::keyBindingsForAction(const QString& actionName) const {
    return isOcean() ? QStringList() : QAccessibleWidget::keyBindingsForAction(actionName);
}

void ResourceOceanAccessible::doAction(const QString& actionName) {
    if (!isOcean()) {
        QAccessibleWidget::doAction(actionName);
        return;
    }
    // Read again: the configuration may have changed since the names were listed.
    for (const PaperweightLayer& layer :
         ResourceOceanLayout::selectableLayers(*view()->resourceConfiguration())) {
        if (showActionName(layer) == actionName) {
            view()->selectResourceLayer(layer.id);
            return;
        }
    }
}

} // namespace tallix
