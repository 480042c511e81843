#pragma once
// The main window's navigation model: every request for the window (menu commands, launch
// flags, the HUD's buttons, the settings command) becomes a one-shot request to bring a
// paperweight to the front or to scroll the page to a section. Each request carries a fresh
// id, so one equal in content to the last is still new; the page applies each id once. It
// also holds the section the sidebar shows selected, whether the cleanup progress sheet or a
// review is open, and the page's lasting state.
#include "core/paperweights/PaperweightConfiguration.h"
#include "core/paperweights/PaperweightID.h"
#include "ui/main/BranchesPageState.h"
#include "ui/main/MainPageDestination.h"

#include <QObject>
#include <QString>
#include <QUuid>

#include <optional>

namespace tallix {

class BranchesPaperweightPresentation : public QObject {
    Q_OBJECT
  public:
    struct Request {
        QUuid id;
        PaperweightID front = PaperweightID::storage;

        // The layer to select when the request is applied: the current one when the
        // paperweight is in front already; else the worktrees layer of storage, the first
        // layer, or the free layer.
        QString selectedLayer(const PaperweightConfiguration& configuration, PaperweightID currentFront,
                              const QString& currentLayer) const;

        friend bool operator==(const Request&, const Request&) = default;
    };

    struct FocusRequest {
        QUuid id;
        OverviewSection section = OverviewSection::overview;

        friend bool operator==(const FocusRequest&, const FocusRequest&) = default;
    };

    explicit BranchesPaperweightPresentation(QObject* parent = nullptr);

    const std::optional<Request>& request() const { return m_request; }
    const std::optional<FocusRequest>& focusRequest() const { return m_focusRequest; }
    OverviewSection selectedSection() const { return m_selectedSection; }
    bool showsCleanupProgress() const { return m_showsCleanupProgress; }
    void setShowsCleanupProgress(bool shows);
    // Set while a clear or delete review is open; nothing watches it.
    bool isReviewingCleanup = false;
    BranchesPageState* resourcePage() const { return m_resourcePage; }

    // Selects the section, then asks the page to scroll to it.
    void focus(OverviewSection section);
    // Asks the page to bring the paperweight to the front, then focuses the resources.
    void show(PaperweightID paperweight);
    void navigate(MainPageDestination destination);

  signals:
    // Sent for every request, also one equal in content to the last.
    void requestChanged();
    void focusRequestChanged();
    void selectedSectionChanged();
    void showsCleanupProgressChanged();

  private:
    std::optional<Request> m_request;
    std::optional<FocusRequest> m_focusRequest;
    OverviewSection m_selectedSection = OverviewSection::overview;
    bool m_showsCleanupProgress = false;
    BranchesPageState* m_resourcePage;
};

} // namespace tallix
