// platform/memoryPool.h
// The program's capped dynamic memory: 329,408 bytes, with an exact largest-block query.
#pragma once

#include <cstdint>

namespace platform {

// Room for the packet list of 1,000 source packets (nodes of 264 bytes; the first one's, given
// back before the second is copied, is a gap in front that the buffer cannot use) beside the
// copy buffer of 511 blocks (65,408 bytes).
constexpr std::uint32_t poolCapacity = 1000 * 264 + 511 * 128;

// A block of at least `size` bytes from the pool; when it cannot be met the program ends with
// the run-time error report, number 203. The pool's memory comes from the host at the first
// call (or poolReset); when the host refuses it, std::bad_alloc is thrown.
void* poolAllocate(std::uint32_t size);
// Gives back a block that poolAllocate handed out, with the size asked for then.
void poolRelease(void* block, std::uint32_t size);
// The largest size that poolAllocate can meet right now.
std::uint32_t poolLargestBlock();

// Tests only: the pool as at the start, and a cap below poolCapacity.
void poolReset(std::uint32_t capacity = poolCapacity);

} // namespace platform
