// Threads that give freed memory back at the same moment, first thing in a fresh process, as
// the render threads do when no GL context can be made at all. Ends with status 0 when every
// thread came back.
#include "core/async/FreedMemory.h"

#include <atomic>
#include <thread>
#include <vector>

int main() {
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i)
        threads.emplace_back([&go] {
            while (!go.load()) {
            }
            tallix::giveBackFreedMemory();
        });
    go = true;
    for (std::thread& thread : threads)
        thread.join();
    return 0;
}
