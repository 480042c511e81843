#pragma once
// Stand-in for the self-update controller until self-updating is built: it reports that
// updates need the packaged app, never checks and never prepares a replacement.
#include <QByteArray>
#include <QObject>
#include <QString>

#include <optional>

#include <qcoro/qcorotask.h>

namespace tallix {

struct UpdateStatus {
    enum class Kind {
        available,
        downloading,
        preparing,
        failed,
        idle,
        checking,
        upToDate,
        unavailableInDevelopment
    };

    Kind kind = Kind::idle;
    QString version; // available, downloading, preparing: the update's version
    QString message; // failed

    QString primaryButtonTitle() const;

    friend bool operator==(const UpdateStatus&, const UpdateStatus&) = default;
};

class UpdateController : public QObject {
    Q_OBJECT
  public:
    // signingKey: the 32-byte Ed25519 public key that signs update manifests, when the build has one.
    explicit UpdateController(std::optional<QByteArray> signingKey, QObject* parent = nullptr);

    const UpdateStatus& status() const { return m_status; }
    bool isReplacementPrepared() const { return m_isReplacementPrepared; }
    bool canInstallUpdate() const { return m_status.kind == UpdateStatus::Kind::available; }
    bool shouldPresentWhatsNewAfterLaunch() const { return false; }
    const std::optional<QByteArray>& signingKey() const { return m_signingKey; }
    QString currentVersionText() const;
    QString statusText() const;

    void start() {}
    void stop() {}
    void markWhatsNewPresented() {}
    // The installer's step; here only tests take it.
    void setReplacementPrepared(bool prepared) {
        m_isReplacementPrepared = prepared;
        emit isReplacementPreparedChanged();
    }
    QCoro::Task<void> checkForUpdates();
    QCoro::Task<void> installAvailableUpdate();

  signals:
    void statusChanged();
    void isReplacementPreparedChanged();

  private:
    std::optional<QByteArray> m_signingKey;
    UpdateStatus m_status{UpdateStatus::Kind::unavailableInDevelopment, {}, {}};
    bool m_isReplacementPrepared = false;
};

} // namespace tallix
