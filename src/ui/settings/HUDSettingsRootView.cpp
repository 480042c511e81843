#include "ui/settings/HUDSettingsRootView.h"

#include <QLabel>
#include <QVBoxLayout>

namespace tallix {

HUDSettingsRootView::HUDSettingsRootView(Dependencies dependencies, QWidget* parent)
    : QWidget(parent), m_dependencies(std::move(dependencies)) {
    setObjectName(QStringLiteral("Tallix.settings"));
    auto* layout = new QVBoxLayout(this);
    auto* title = new QLabel(QStringLiteral("Settings"));
    title->setTextFormat(Qt::PlainText);
    layout->addWidget(title, 0, Qt::AlignTop | Qt::AlignLeft);
    layout->addStretch();
}

} // namespace tallix
