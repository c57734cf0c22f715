// platform/memoryPool.h
// The program's capped dynamic memory: 81,920 bytes, with an exact largest-block query.
#pragma once

#include <cstdint>

namespace platform {

constexpr std::uint32_t poolCapacity = 81920;

// A block of at least `size` bytes from the pool; when it cannot be met the program ends with
// the run-time error report, number 203.
void* poolAllocate(std::uint32_t size);
// Gives back a block that poolAllocate handed out, with the size asked for then.
void poolRelease(void* block, std::uint32_t size);
// The largest size that poolAllocate can meet right now.
std::uint32_t poolLargestBlock();

// Tests only: the pool as at the start, and a cap below poolCapacity.
void poolReset(std::uint32_t capacity = poolCapacity);

} // namespace platform
