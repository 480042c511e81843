#pragma once
// When the memory threads free stays with the process and when it goes back to the system:
// kept while drawing threads draw, given back when they go quiet or a large piece of work ends.

namespace tallix {

// Process-wide, and once. llvmpipe frees the memory of every pass it has drawn and allocates
// it again for the next. glibc's defaults give the freed top of the heap back to the system
// each time (a call that stops every thread of the process to flush their page tables) and
// fault it in again page by page, which on a picture with ambient occlusion costs as much as
// a pass. Freed memory up to a few frames' worth stays with the process instead, and blocks
// up to the size of a large picture come from the heap rather than from mappings of their own.
void keepFreedMemoryForReuse();

// Gives back what the allocator holds free: whole free pages in every arena and, once freed
// memory is kept, the top of the calling thread's own arena, which `malloc_trim` leaves alone
// (glibc's own thresholds trim it otherwise). For moments that cost no frame, on the thread
// whose memory it is (a render thread once its context has gone, or once it has dropped
// programs), or on the pool once a large piece of work has ended there (a branches pass).
void giveBackFreedMemory();

} // namespace tallix
