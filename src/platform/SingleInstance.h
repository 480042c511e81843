#pragma once
// One Tallix per desktop session. The first start owns a well-known name on the session
// bus; a later start hands its launch flags to the owner and ends. Without a session bus
// a lock file in the runtime folder decides instead.
#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QStringList>

namespace tallix {

class SingleInstance : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "com.kestovar.tallix.Launcher")
  public:
    // Built from the bundle identifier.
    static inline const QString serviceName = QStringLiteral("com.kestovar.tallix");
    static inline const QString objectPath = QStringLiteral("/com/kestovar/tallix");
    static inline const QString interfaceName = QStringLiteral("com.kestovar.tallix.Launcher");
    static inline const QString lockFileName = QStringLiteral("com.kestovar.tallix.lock");
    static inline const QString alreadyRunningMessage = QStringLiteral("Tallix is already running.");

    enum class Role {
        primary,        // this process is Tallix for the session
        handedOver,     // the running Tallix took this start's flags
        alreadyRunning, // another Tallix holds the lock; it could not be told anything
    };

    // lockFolder: where the lock file goes when there is no bus ($XDG_RUNTIME_DIR).
    SingleInstance(QDBusConnection bus, QString lockFolder, QObject* parent = nullptr);
    ~SingleInstance() override;

    // arguments: this start's flags, handed over when another Tallix runs.
    Role claim(const QStringList& arguments);

    // $XDG_RUNTIME_DIR, else Qt's runtime folder.
    static QString defaultLockFolder();

  public slots:
    // Called over the bus by a later start.
    Q_SCRIPTABLE void Launch(const QStringList& arguments);

  signals:
    void launchRequested(const QStringList& arguments);

  private:
    bool registerOnBus();
    Role claimLock();

    QDBusConnection m_bus;
    QString m_lockFolder;
    int m_lockFd = -1;
    bool m_registered = false;
};

} // namespace tallix
