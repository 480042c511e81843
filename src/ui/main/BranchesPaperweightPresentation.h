#pragma once
// Stand-in for the main window's navigation model until the main window is built: it
// remembers the last page and paperweight asked for.
#include "core/paperweights/PaperweightID.h"
#include "ui/main/MainPageDestination.h"

#include <QObject>

#include <optional>

namespace tallix {

class BranchesPaperweightPresentation : public QObject {
    Q_OBJECT
  public:
    explicit BranchesPaperweightPresentation(QObject* parent = nullptr) : QObject(parent) {}

    MainPageDestination destination() const { return m_destination; }
    std::optional<PaperweightID> frontPaperweight() const { return m_frontPaperweight; }

    void navigate(MainPageDestination destination) {
        m_destination = destination;
        emit destinationChanged();
    }
    void bringToFront(PaperweightID paperweight) { m_frontPaperweight = paperweight; }

  signals:
    void destinationChanged();

  private:
    MainPageDestination m_destination = MainPageDestination::overview;
    std::optional<PaperweightID> m_frontPaperweight;
};

} // namespace tallix
