#include "core/branches/BranchesScanner.h"

namespace tallix {

BranchesScanner::Environment BranchesScanner::Environment::live(std::function<QStringList()> addedFolders) {
    return Environment{std::move(addedFolders)};
}

BranchesScanner::BranchesScanner(Environment environment) : m_environment(std::move(environment)) {}

QCoro::Task<void> BranchesScanner::scan(bool, std::function<void()>, CancelToken) {
    if (m_environment.addedFolders)
        m_environment.addedFolders();
    co_return;
}

QCoro::Task<void> BranchesScanner::toolStorage(bool, CancelToken) {
    co_return;
}

QCoro::Task<void> BranchesScanner::saveAndStop() {
    co_return;
}

} // namespace tallix
