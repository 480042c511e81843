#pragma once
// Feeds a BranchesViewModel from a branches store and a page state and routes its actions
// back to them. Any store and page with the members and signals of BranchesStore and the
// main window's page state will do (tests pass fakes with the same signals), which keeps
// this area free of the main window's.
#include "ui/branches/BranchesViewModel.h"

#include <QObject>
#include <QPointer>

namespace tallix {

template <class Store> void bindBranchesStore(BranchesViewModel* model, Store* store) {
    model->setSnapshot(store->snapshot());
    model->setEvidence(store->evidence());
    model->setDeleting(store->isDeleting());
    model->setToolStorage(store->toolStorage(), store->isMeasuringToolStorage());
    QObject::connect(store, &Store::snapshotChanged, model,
                     [model, store] { model->setSnapshot(store->snapshot()); });
    QObject::connect(store, &Store::evidenceChanged, model,
                     [model, store] { model->setEvidence(store->evidence()); });
    QObject::connect(store, &Store::isDeletingChanged, model,
                     [model, store] { model->setDeleting(store->isDeleting()); });
    const auto tools = [model, store] {
        model->setToolStorage(store->toolStorage(), store->isMeasuringToolStorage());
    };
    QObject::connect(store, &Store::toolStorageChanged, model, tools);
    QObject::connect(store, &Store::isMeasuringToolStorageChanged, model, tools);
    auto& actions = model->actions();
    actions.loadEvidence = [store = QPointer<Store>(store)](const WorkItem& item) {
        if (store)
            store->loadEvidence(item);
    };
    actions.addFolder = [store = QPointer<Store>(store)](const QString& folder) -> std::optional<QString> {
        if (!store)
            return std::nullopt;
        return store->addFolder(folder).saveFailure;
    };
}

template <class Page> void bindBranchesPage(BranchesViewModel* model, Page* page) {
    model->setQuery(page->query());
    model->setProjectID(page->projectID());
    model->setExpanded(page->expanded());
    model->setWorkStatus(page->workStatus());
    model->setFront(page->front());
    QObject::connect(page, &Page::queryChanged, model, [model, page] { model->setQuery(page->query()); });
    QObject::connect(page, &Page::projectIDChanged, model,
                     [model, page] { model->setProjectID(page->projectID()); });
    QObject::connect(page, &Page::expandedChanged, model,
                     [model, page] { model->setExpanded(page->expanded()); });
    QObject::connect(page, &Page::workStatusChanged, model,
                     [model, page] { model->setWorkStatus(page->workStatus()); });
    QObject::connect(page, &Page::frontChanged, model, [model, page] { model->setFront(page->front()); });
    auto& actions = model->actions();
    actions.setExpanded = [page = QPointer<Page>(page)](const QSet<QString>& expanded) {
        if (page)
            page->setExpanded(expanded);
    };
    actions.setWorkStatus = [page = QPointer<Page>(page)](WorkStatusFilter filter) {
        if (page)
            page->setWorkStatus(filter);
    };
}

} // namespace tallix
