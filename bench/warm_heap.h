#pragma once

// Keeps freed memory in the heap instead of returning it to the kernel, so that every iteration
// works on warm pages. On virtual machines a first touch of a page can cost tens of microseconds;
// without this, page faults of fresh allocations swamp the figures, and which iteration pays them
// depends on what the one before happened to free. The setting holds for the rest of the process.

#include <malloc.h>

namespace corvanta::bench {

inline void keepFreedMemory() {
  mallopt(M_MMAP_THRESHOLD, 1 << 30);
  mallopt(M_TRIM_THRESHOLD, 1 << 30);
  mallopt(M_TOP_PAD, 256 << 20);
}

}  // namespace corvanta::bench
