#pragma once
// Decodes one complete zstd frame of bounded size in a single shot. Plain C linkage, so
// any part of the program can call it; it keeps no state.
#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

// Writes the decoded bytes to `destination` and their count to `*decodedLength`; returns
// 1, or 0 on any failure. Accepts 4 to 2 MiB of input holding exactly one regular frame
// (no dictionary, window at most 8 MiB) and a capacity of 1 byte to 1 MiB. Bad arguments
// (null pointers, sizes out of range) are refused before anything is written.
int tallix_zstd_decode(const void* source, size_t sourceLength, void* destination, size_t destinationCapacity,
                       size_t* decodedLength);

#ifdef __cplusplus
}
#endif
