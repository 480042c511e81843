#include "core/branches/BranchesStore.h"

#include "core/branches/AddedFolders.h"

#include <QSettings>

namespace tallix {

BranchesStore::BranchesStore(std::shared_ptr<QSettings> defaults, QString diskPath, QObject* parent)
    : QObject(parent), m_defaults(std::move(defaults)), m_diskPath(std::move(diskPath)) {}

void BranchesStore::startScan(bool) {}

void BranchesStore::loadToolStorage(bool) {}

void BranchesStore::readDiskSpace() {}

void BranchesStore::addFolder(const QString& path) {
    if (m_defaults)
        AddedFolders::append(*m_defaults, path);
}

} // namespace tallix
