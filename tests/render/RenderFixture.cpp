#include "RenderFixture.h"

#include <memory>

namespace tallix::test {

namespace {

std::unique_ptr<ShipRenderService> service;

// Drops the render thread and its context while the application still exists.
class RenderEnvironment : public ::testing::Environment {
  public:
    void TearDown() override { service.reset(); }
};

const auto* environment = ::testing::AddGlobalTestEnvironment(new RenderEnvironment);

} // namespace

ShipRenderService& sharedRenderService() {
    if (!service) {
        // Two rasteriser threads, as on the smallest machine the tests run on.
        qputenv("LP_NUM_THREADS", "2");
        service = std::make_unique<ShipRenderService>();
    }
    return *service;
}

bool rendererAvailable() {
    ShipRenderService& s = sharedRenderService();
    if (!s.isAvailable()) {
        QEventLoop loop;
        QObject::connect(&s, &ShipRenderService::availabilityKnown, &loop, &QEventLoop::quit);
        if (!s.isAvailable())
            loop.exec();
    }
    return s.isAvailable().value_or(false);
}

} // namespace tallix::test
