#include "ui/settings/SettingsContext.h"

#include "core/appearance/AppearanceSource.h"
#include "core/feedback/FeedbackClient.h"

#include <QCoreApplication>
#include <QDesktopServices>

namespace tallix {

namespace {

QCoro::Task<FeedbackReceipt> submitToService(FeedbackSubmission submission) {
    const FeedbackClient client = FeedbackClient::production();
    co_return co_await client.submit(std::move(submission));
}

} // namespace

SettingsContext SettingsContext::withDefaults() const {
    SettingsContext context = *this;
    if (!context.quit)
        context.quit = [] { QCoreApplication::quit(); };
    if (!context.openURL)
        context.openURL = [](const QUrl& url, const std::function<void()>& couldNotOpen) {
            if (!QDesktopServices::openUrl(url) && couldNotOpen)
                couldNotOpen();
        };
    if (!context.submitFeedback)
        context.submitFeedback = &submitToService;
    if (!context.feedbackEnvironment)
        context.feedbackEnvironment = [] { return FeedbackEnvironment::current(); };
    if (!context.clock)
        context.clock = Clock::live();
    if (!context.appearance)
        context.appearance = AppearanceSource::shared();
    return context;
}

} // namespace tallix
