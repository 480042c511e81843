#include "ui/main/BranchesPaperweightPresentation.h"

#include <algorithm>

namespace tallix {

QString BranchesPaperweightPresentation::Request::selectedLayer(const PaperweightConfiguration& configuration,
                                                                PaperweightID currentFront,
                                                                const QString& currentLayer) const {
    if (front == currentFront)
        return currentLayer;
    const auto has = [&](const QString& id) {
        return std::any_of(configuration.layers.begin(), configuration.layers.end(),
                           [&](const PaperweightLayer& layer) { return layer.id == id; });
    };
    if (front == PaperweightID::storage && has(QStringLiteral("wt")))
        return QStringLiteral("wt");
    if (!configuration.layers.isEmpty())
        return configuration.layers.first().id;
    return configuration.freeLayer().id;
}

BranchesPaperweightPresentation::BranchesPaperweightPresentation(QObject* parent)
    : QObject(parent), m_resourcePage(new BranchesPageState(PaperweightID::storage, std::nullopt, this)) {}

void BranchesPaperweightPresentation::setShowsCleanupProgress(bool shows) {
    if (shows == m_showsCleanupProgress)
        return;
    m_showsCleanupProgress = shows;
    emit showsCleanupProgressChanged();
}

void BranchesPaperweightPresentation::focus(OverviewSection section) {
    if (section != m_selectedSection) {
        m_selectedSection = section;
        emit selectedSectionChanged();
    }
    m_focusRequest = FocusRequest{QUuid::createUuid(), section};
    emit focusRequestChanged();
}

void BranchesPaperweightPresentation::show(PaperweightID paperweight) {
    m_request = Request{QUuid::createUuid(), paperweight};
    emit requestChanged();
    focus(OverviewSection::resources);
}

void BranchesPaperweightPresentation::navigate(MainPageDestination destination) {
    switch (destination) {
    case MainPageDestination::overview:
        focus(OverviewSection::overview);
        break;
    case MainPageDestination::worktrees:
        focus(OverviewSection::branches);
        break;
    case MainPageDestination::cleanup:
        show(PaperweightID::storage);
        break;
    case MainPageDestination::resources:
        focus(OverviewSection::resources);
        break;
    case MainPageDestination::settings:
        focus(OverviewSection::settings);
        break;
    }
}

} // namespace tallix
