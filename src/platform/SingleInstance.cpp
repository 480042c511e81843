#include "platform/SingleInstance.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace tallix {

namespace {

// A running Tallix answers at once; one that does not is stuck or going away.
constexpr int handOverTimeoutMs = 10000;

} // namespace

SingleInstance::SingleInstance(QDBusConnection bus, QString lockFolder, QObject* parent)
    : QObject(parent), m_bus(std::move(bus)), m_lockFolder(std::move(lockFolder)) {}

SingleInstance::~SingleInstance() {
    if (m_registered) {
        m_bus.unregisterObject(objectPath);
        m_bus.unregisterService(serviceName);
    }
    if (m_lockFd >= 0)
        ::close(m_lockFd);
}

QString SingleInstance::defaultLockFolder() {
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QDir::isAbsolutePath(runtime))
        return runtime;
    return QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
}

bool SingleInstance::registerOnBus() {
    // The object first, so a start that finds the name can always reach it.
    if (!m_bus.registerObject(objectPath, this, QDBusConnection::ExportScriptableSlots))
        return false;
    const QDBusReply<QDBusConnectionInterface::RegisterServiceReply> reply =
        m_bus.interface()->registerService(serviceName, QDBusConnectionInterface::DontQueueService,
                                           QDBusConnectionInterface::DontAllowReplacement);
    if (reply.isValid() && reply.value() == QDBusConnectionInterface::ServiceRegistered) {
        m_registered = true;
        return true;
    }
    m_bus.unregisterObject(objectPath);
    return false;
}

SingleInstance::Role SingleInstance::claim(const QStringList& arguments) {
    if (!m_bus.isConnected() || !m_bus.interface())
        return claimLock();
    if (registerOnBus())
        return Role::primary;
    const QDBusReply<bool> owned = m_bus.interface()->isServiceRegistered(serviceName);
    if (!owned.isValid() || !owned.value())
        // The bus refused the name for another reason: the lock decides.
        return claimLock();

    QDBusMessage launch =
        QDBusMessage::createMethodCall(serviceName, objectPath, interfaceName, QStringLiteral("Launch"));
    launch << arguments;
    const QDBusMessage answer = m_bus.call(launch, QDBus::Block, handOverTimeoutMs);
    if (answer.type() == QDBusMessage::ReplyMessage)
        return Role::handedOver;
    // The other one went away meanwhile: this start takes its place.
    if (registerOnBus())
        return Role::primary;
    return Role::alreadyRunning;
}

SingleInstance::Role SingleInstance::claimLock() {
    if (m_lockFolder.isEmpty())
        return Role::primary;
    const QByteArray path = QFile::encodeName(QDir(m_lockFolder).filePath(lockFileName));
    const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    // Without a lock file nothing can be decided; starting is better than not starting.
    if (fd < 0)
        return Role::primary;
    int result;
    do {
        result = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (result != 0 && errno == EINTR);
    if (result != 0) {
        const bool held = errno == EWOULDBLOCK;
        ::close(fd);
        return held ? Role::alreadyRunning : Role::primary;
    }
    m_lockFd = fd;
    return Role::primary;
}

void SingleInstance::Launch(const QStringList& arguments) {
    emit launchRequested(arguments);
}

} // namespace tallix
