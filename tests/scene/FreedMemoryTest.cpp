#include "scene/FreedMemory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <sys/mman.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace tallix;

namespace {

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool ownAllocator = true;
#else
constexpr bool ownAllocator = false;
#endif
#else
constexpr bool ownAllocator = false;
#endif

// Share of the pages in [begin, end) that are in memory.
double residentShare(std::uintptr_t begin, std::uintptr_t end) {
    const auto page = std::uintptr_t(sysconf(_SC_PAGESIZE));
    begin = begin / page * page;
    end = (end + page - 1) / page * page;
    std::vector<unsigned char> pages((end - begin) / page);
    if (mincore(reinterpret_cast<void*>(begin), end - begin, pages.data()) != 0)
        return -1;
    return double(std::count_if(pages.begin(), pages.end(), [](unsigned char p) { return p & 1; })) /
           double(pages.size());
}

} // namespace

// A drawing thread's freed memory stays while it draws, and is no longer in memory once the
// thread gives it back: the top of its own arena too.
TEST(FreedMemoryTest, WhatADrawingThreadFreedStaysUntilItIsGivenBack) {
    if (ownAllocator)
        GTEST_SKIP() << "the sanitizer's allocator keeps memory its own way";
    keepFreedMemoryForReuse();
    std::thread([] {
        constexpr std::size_t blockSize = 256 << 10;
        std::vector<char*> blocks;
        for (int i = 0; i < 64; ++i) {
            blocks.push_back(static_cast<char*>(std::malloc(blockSize)));
            std::memset(blocks.back(), 1, blockSize);
        }
        const auto begin = reinterpret_cast<std::uintptr_t>(*std::min_element(blocks.begin(), blocks.end()));
        const auto end =
            reinterpret_cast<std::uintptr_t>(*std::max_element(blocks.begin(), blocks.end())) + blockSize;
        for (char* block : blocks)
            std::free(block);
        EXPECT_GT(residentShare(begin, end), 0.9);
        giveBackFreedMemory();
        EXPECT_LT(residentShare(begin, end), 0.1);
    }).join();
}
