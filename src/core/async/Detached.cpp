#include "core/async/Detached.h"

#include "core/async/AppError.h"

#include <QDebug>

namespace tallix {

namespace {

QCoro::Task<void> own(QCoro::Task<void> task, const char* what) {
    try {
        co_await std::move(task);
    } catch (...) {
        reportBackgroundError(what, std::current_exception());
    }
}

} // namespace

void runDetached(QCoro::Task<void> task, const char* what) {
    // The wrapper's own task is dropped here; QCoro then frees its frame when it ends.
    own(std::move(task), what);
}

void reportBackgroundError(const char* what, const std::exception_ptr& error) {
    QString text = QStringLiteral("an unknown error");
    try {
        std::rethrow_exception(error);
    } catch (const AppError& e) {
        text = e.message();
    } catch (const std::exception& e) {
        text = QString::fromLocal8Bit(e.what());
    } catch (...) {
    }
    qWarning().noquote() << QStringLiteral("Tallix: %1 failed: %2").arg(QString::fromUtf8(what), text);
}

} // namespace tallix
