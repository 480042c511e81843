#pragma once
// When a weather program whose build failed is built again. At every frame it would stall each
// one; never again, a failure that does not repeat (the compiler out of memory, a lost context)
// would freeze that weather for the session. So a failure waits out its pause, unless its weather
// comes back after no frame has asked for the program for a while. Each program keeps its own:
// frames that ask for other programs (another view's weather) change nothing.
#include <QDateTime>

#include <chrono>
#include <map>

namespace tallix {

class WeatherBuildRetry {
  public:
    // pause: how long a failure stands while its weather is drawn; gone: how long no frame
    // asks for a program before its weather counts as gone.
    WeatherBuildRetry(std::chrono::milliseconds pause, std::chrono::milliseconds gone)
        : m_pause(pause), m_gone(gone) {}

    // A frame asks at now for a program that is not built: whether to try building it.
    bool mayBuild(int program, const QDateTime& now);
    // The build tried failed; now is when it ended.
    void failed(int program, const QDateTime& now);

  private:
    struct Failure {
        QDateTime failed;
        QDateTime asked;
    };
    std::chrono::milliseconds m_pause;
    std::chrono::milliseconds m_gone;
    std::map<int, Failure> m_failures;
};

} // namespace tallix
