#pragma once
// The bound of a wait that only keeps a broken build from hanging: far above what the most
// loaded run takes, and below CTest's time-out of an entry (900 s), the last guard. A test
// decides by what it checks, never by this bound.
namespace tallix::test {

inline constexpr int hangGuardMs = 180'000;

} // namespace tallix::test
