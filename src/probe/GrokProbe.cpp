// tallix-probe grok: the Grok Build usage provider as the app builds it, over this user's
// auth.json ($GROK_HOME or ~/.grok) and with the real renewal through the grok program, one
// refresh.
#include "probe/ProbeCommand.h"
#include "probe/ProviderReading.h"

#include "core/grok/GrokBuildAuthFile.h"
#include "core/grok/GrokUsageProvider.h"
#include "core/tools/LocalToolStatusRegistry.h"
#include "core/tools/NetworkUsageHTTPClient.h"

namespace tallix::probe {

int grok(const QStringList& arguments) {
    const auto options = ProbeOptions::parse(arguments, {"base-url"});
    if (!options)
        return 2;
    const auto baseURL =
        baseURLOption(options->value(QStringLiteral("base-url")), GrokUsageProvider::defaultBaseURL());
    if (!baseURL)
        return 2;

    LocalToolStatusRegistry registry;
    GrokUsageProvider provider(std::make_shared<GrokBuildAuthFile>(GrokBuildAuthFile::forCurrentUser()),
                               std::make_shared<NetworkUsageHTTPClient>(), &registry,
                               GrokUsageProvider::defaultRefreshSignIn(),
                               GrokUsageProvider::defaultSignInRefreshInterval, Clock::live(), *baseURL);
    printReading([&] { return provider.refresh(); }, registry, AIToolID::grok());
    return 0;
}

} // namespace tallix::probe
