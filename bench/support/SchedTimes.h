#pragma once
// The calling thread's time on a CPU and waiting for one, as the scheduler counts them.
#include <cstdio>

namespace tallix::bench {

// In ms.
struct SchedTimes {
    double cpu = 0;
    double queued = 0;
};

inline SchedTimes schedTimes() {
    SchedTimes times;
    if (FILE* file = std::fopen("/proc/thread-self/schedstat", "r")) {
        unsigned long long cpu = 0;
        unsigned long long queued = 0;
        if (std::fscanf(file, "%llu %llu", &cpu, &queued) == 2)
            times = {double(cpu) / 1e6, double(queued) / 1e6};
        std::fclose(file);
    }
    return times;
}

} // namespace tallix::bench
