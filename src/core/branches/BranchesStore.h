#pragma once
// Stand-in for the store behind the main window's Branches and Resources pages until the
// branches scanner is built: it scans and measures nothing; added folders are kept.
#include <QObject>
#include <QString>

#include <memory>

class QSettings;

namespace tallix {

class BranchesStore : public QObject {
    Q_OBJECT
  public:
    // diskPath: the folder whose volume the store measures.
    BranchesStore(std::shared_ptr<QSettings> defaults, QString diskPath, QObject* parent = nullptr);

    const QString& diskPath() const { return m_diskPath; }

    void startScan(bool force);
    void loadToolStorage(bool force);
    void readDiskSpace();
    // Adds the folder to the added folders.
    void addFolder(const QString& path);

  private:
    std::shared_ptr<QSettings> m_defaults;
    QString m_diskPath;
};

} // namespace tallix
