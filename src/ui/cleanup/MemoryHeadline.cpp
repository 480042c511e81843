#include "ui/cleanup/MemoryHeadline.h"
#include "core/cleanup/ResourcesText.h"
#include "ui/cleanup/CleanupKit.h"
#include "ui/drawing/TextStyle.h"

#include <QVBoxLayout>

namespace tallix {

MemoryHeadline::MemoryHeadline(AppearanceSource* appearance, QWidget* parent) : QWidget(parent) {
    using CleanupKit::Tint;
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(3);
    m_headline =
        CleanupKit::text(QString(), CleanupKit::font(17, QFont::DemiBold), Tint::primary, appearance, 0);
    column->addWidget(m_headline);
    m_sentence = CleanupKit::text(QString(), TextStyle::callout(), Tint::secondary, appearance, 0);
    column->addWidget(m_sentence);
    m_dev = CleanupKit::text(QString(), TextStyle::caption(), Tint::secondary, appearance, 0);
    column->addWidget(m_dev);
}

void MemoryHeadline::display(bool hasLiveWork, quint64 aiToolBytes, quint64 physicalMemory,
                             const PaperweightConfiguration& memory) {
    CleanupKit::setText(m_headline, ResourcesText::memoryHeadline(hasLiveWork, aiToolBytes));
    CleanupKit::setText(m_sentence, ResourcesText::memorySentence(hasLiveWork, aiToolBytes, physicalMemory));
    const std::optional<QString> dev = ResourcesText::devServersLine(memory);
    CleanupKit::setText(m_dev, dev.value_or(QString()));
    m_dev->setVisible(dev.has_value());
}

QString MemoryHeadline::headline() const {
    return m_headline->text();
}

QString MemoryHeadline::sentence() const {
    return m_sentence->text();
}

QString MemoryHeadline::devServers() const {
    return m_dev->isHidden() ? QString() : m_dev->text();
}

} // namespace tallix
