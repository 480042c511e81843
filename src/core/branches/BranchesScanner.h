#pragma once
// Stand-in for the branches scanner until it is built: a scan reads the added folders and
// finds nothing; saving writes nothing.
#include "core/async/CancelToken.h"

#include <QStringList>

#include <functional>

#include <qcoro/qcorotask.h>

namespace tallix {

class BranchesScanner {
  public:
    struct Environment {
        // Asked whenever the scanner needs the added folders.
        std::function<QStringList()> addedFolders;

        static Environment live(std::function<QStringList()> addedFolders);
    };

    explicit BranchesScanner(Environment environment);
    virtual ~BranchesScanner() = default;

    // A full scan; each snapshot it publishes goes to publish.
    virtual QCoro::Task<void> scan(bool force, std::function<void()> publish, CancelToken token);
    // Measures the AI tools' storage.
    virtual QCoro::Task<void> toolStorage(bool force, CancelToken token);
    // Sets the scanner idle and writes its cache file.
    virtual QCoro::Task<void> saveAndStop();

  private:
    Environment m_environment;
};

} // namespace tallix
