#include "ui/update/WhatsNewWindowController.h"

#include "core/update/UpdateController.h"
#include "ui/main/WindowFrameAutosave.h"

#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

namespace tallix {

WhatsNewWindowController::WhatsNewWindowController(UpdateController* updateController, QObject* parent)
    : QObject(parent), m_window(std::make_unique<QWidget>()) {
    m_window->setObjectName(windowIdentifier);
    m_window->setWindowTitle(QStringLiteral("What’s New in Tallix"));
    m_window->resize(560, 600);
    m_window->setMinimumSize(520, 520);
    auto* layout = new QVBoxLayout(m_window.get());
    auto* version = new QLabel(QStringLiteral("Tallix ") + updateController->currentVersionText());
    version->setTextFormat(Qt::PlainText);
    layout->addWidget(version, 0, Qt::AlignTop | Qt::AlignLeft);
    layout->addStretch();
    m_frame = new WindowFrameAutosave(m_window.get(), QStringLiteral("WhatsNewWindow"));
}

WhatsNewWindowController::~WhatsNewWindowController() = default;

} // namespace tallix
