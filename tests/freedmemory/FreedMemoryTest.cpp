// Built without the sanitizers, whose allocator would stand in for glibc's. Keeping freed memory
// is process-wide and once, so each case runs in a child of its own, forked from a parent that
// never touched the allocator's settings.
#include "core/async/FreedMemory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <malloc.h>
#include <string>
#include <sys/mman.h>
#include <thread>
#include <unistd.h>
#include <vector>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#error "this program tests glibc's allocator: build it without the sanitizers"
#endif
#endif

using namespace tallix;

namespace {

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

// Ends the child: what went wrong on standard error (the parent shows it), else a clean exit.
[[noreturn]] void endChild(const std::string& failure) {
    if (!failure.empty())
        std::fprintf(stderr, "%s\n", failure.c_str());
    std::fflush(stderr);
    _exit(failure.empty() ? 0 : 1);
}

// A block of `size` touched, so no compiler can leave the allocation out.
void* touchedBlock(std::size_t size) {
    auto* block = static_cast<volatile char*>(std::malloc(size));
    if (block)
        *block = 1;
    return const_cast<char*>(block);
}

std::string whatADrawingThreadFreed() {
    keepFreedMemoryForReuse();
    std::string failure;
    std::thread([&failure] {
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
        if (const double kept = residentShare(begin, end); !(kept > 0.9))
            failure = "freed while drawing, only " + std::to_string(kept) + " stayed in memory";
        giveBackFreedMemory();
        if (const double left = residentShare(begin, end); !(left < 0.1))
            failure += " given back, still " + std::to_string(left) + " in memory";
    }).join();
    return failure;
}

// glibc moves its thresholds with what is freed: a block that had a mapping of its own raises
// the mapping threshold to its size, so the next such block comes from the heap. Setting a
// threshold by hand stops that for good.
std::string glibcThresholdsAfterGivingBack() {
    giveBackFreedMemory();
    // Above glibc's first mapping threshold (128 KB), below the highest it moves to (32 MB).
    constexpr std::size_t size = 8 << 20;
    const std::size_t mapped = mallinfo2().hblks;
    void* first = touchedBlock(size);
    if (mallinfo2().hblks != mapped + 1)
        return "the first large block did not get a mapping of its own";
    std::free(first);
    void* second = touchedBlock(size);
    const bool fromHeap = mallinfo2().hblks == mapped;
    std::free(second);
    return fromHeap ? std::string()
                    : "the next large block was mapped again: glibc's thresholds no longer move";
}

} // namespace

// A drawing thread's freed memory stays while it draws, and is no longer in memory once the
// thread gives it back: the top of its own arena too.
TEST(FreedMemoryTest, WhatADrawingThreadFreedStaysUntilItIsGivenBack) {
    EXPECT_EXIT(endChild(whatADrawingThreadFreed()), testing::ExitedWithCode(0), "");
}

// A process that never asked to keep freed memory gives it back with glibc's own thresholds
// left as they work.
TEST(FreedMemoryTest, GivingBackWithoutKeepingLeavesGlibcsThresholdsMoving) {
    EXPECT_EXIT(endChild(glibcThresholdsAfterGivingBack()), testing::ExitedWithCode(0), "");
}
