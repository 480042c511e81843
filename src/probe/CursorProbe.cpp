// tallix-probe cursor: the Cursor usage provider as the app builds it, over this computer's
// Cursor state database, one refresh.
#include "probe/ProbeCommand.h"
#include "probe/ProviderReading.h"

#include "core/cursor/CursorStateDatabase.h"
#include "core/cursor/CursorUsageProvider.h"
#include "core/tools/LocalToolStatusRegistry.h"
#include "core/tools/NetworkUsageHTTPClient.h"

namespace tallix::probe {

int cursor(const QStringList& arguments) {
    const auto options = ProbeOptions::parse(arguments, {"base-url"});
    if (!options)
        return 2;
    const auto baseURL =
        baseURLOption(options->value(QStringLiteral("base-url")), CursorUsageProvider::defaultBaseURL());
    if (!baseURL)
        return 2;

    LocalToolStatusRegistry registry;
    CursorUsageProvider provider(std::make_shared<CursorStateDatabase>(CursorStateDatabase::defaultPath()),
                                 std::make_shared<NetworkUsageHTTPClient>(), &registry, Clock::live(),
                                 *baseURL);
    printReading([&] { return provider.refresh(); }, registry, AIToolID::cursor());
    return 0;
}

} // namespace tallix::probe
