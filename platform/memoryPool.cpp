// platform/memoryPool.cpp
// The capped dynamic memory: a static arena with a first-fit, address-ordered free list.
#include "platform/memoryPool.h"

#include "platform/errorSites.h"
#include "platform/ioStatus.h"
#include "platform/runtimeError.h"

#include <cstdlib>
#include <cstring>
#include <new>

// Under AddressSanitizer the arena's free and slack bytes are poisoned, so that an overrun of a
// block inside the arena shows as it would with the system's allocator.
#if defined(__SANITIZE_ADDRESS__)
#define ZORVAK_POOL_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZORVAK_POOL_ASAN 1
#endif
#endif
#ifdef ZORVAK_POOL_ASAN
#include <sanitizer/asan_interface.h> // ASAN_POISON_MEMORY_REGION
#define POOL_POISON(address, size) ASAN_POISON_MEMORY_REGION(address, size)
#define POOL_UNPOISON(address, size) ASAN_UNPOISON_MEMORY_REGION(address, size)
#else
#define POOL_POISON(address, size) ((void)(address), (void)(size))
#define POOL_UNPOISON(address, size) ((void)(address), (void)(size))
#endif

namespace platform {

namespace {

constexpr std::uint32_t granularity = 8;
constexpr std::uint32_t noBlock = 0xFFFFFFFF;

// A free block keeps its size and the offset of the next free block (in address order) in its
// own first eight bytes, so the list costs no memory beyond the arena.
struct FreeBlock {
    std::uint32_t size;
    std::uint32_t next;
};

// From the host when first needed, not held in the program's image.
unsigned char* arena = nullptr;
std::uint32_t firstFree = noBlock;
bool ready = false;

FreeBlock readBlock(std::uint32_t offset)
{
    FreeBlock block;
    std::memcpy(&block, arena + offset, sizeof block);
    return block;
}

void writeBlock(std::uint32_t offset, FreeBlock block)
{
    POOL_UNPOISON(arena + offset, sizeof block);
    std::memcpy(arena + offset, &block, sizeof block);
}

void ensureReady()
{
    if (!ready)
        poolReset(poolCapacity);
}

std::uint32_t roundedSize(std::uint32_t size)
{
    if (size == 0)
        return granularity;
    if (size > poolCapacity)
        return noBlock;
    return (size + granularity - 1) / granularity * granularity;
}

} // namespace

void poolReset(std::uint32_t capacity)
{
    if (capacity > poolCapacity)
        capacity = poolCapacity;
    capacity = capacity / granularity * granularity;
    // The host's refusal is not the pool's exhaustion: the caller's handler for std::bad_alloc
    // says so, run-time error 203 stays the pool's own limit.
    if (arena == nullptr)
        arena = static_cast<unsigned char*>(std::malloc(poolCapacity));
    if (arena == nullptr)
        throw std::bad_alloc();
    ready = true;
    POOL_POISON(arena, poolCapacity);
    firstFree = noBlock;
    if (capacity > 0) {
        firstFree = 0;
        writeBlock(0, {capacity, noBlock});
    }
}

void* poolAllocate(std::uint32_t size)
{
    ensureReady();
    std::uint32_t wanted = roundedSize(size);
    std::uint32_t previous = noBlock;
    for (std::uint32_t offset = firstFree; offset != noBlock && wanted != noBlock;) {
        FreeBlock block = readBlock(offset);
        if (block.size >= wanted) {
            std::uint32_t following = block.next;
            if (block.size > wanted) {
                following = offset + wanted;
                writeBlock(following, {block.size - wanted, block.next});
            }
            if (previous == noBlock)
                firstFree = following;
            else
                writeBlock(previous, {readBlock(previous).size, following});
            POOL_POISON(arena + offset, wanted);
            POOL_UNPOISON(arena + offset, size);
            return arena + offset;
        }
        previous = offset;
        offset = block.next;
    }
    runtimeError(errorOutOfMemory, site::poolAllocation);
}

void poolRelease(void* block, std::uint32_t size)
{
    if (block == nullptr)
        return;
    ensureReady();
    std::uint32_t offset = static_cast<std::uint32_t>(static_cast<unsigned char*>(block) - arena);
    std::uint32_t released = roundedSize(size);
    POOL_POISON(arena + offset, released);

    std::uint32_t previous = noBlock;
    std::uint32_t following = firstFree;
    while (following != noBlock && following < offset) {
        previous = following;
        following = readBlock(following).next;
    }
    // Join with the free neighbours, so a freed copy buffer is one block again.
    FreeBlock freed{released, following};
    if (following != noBlock && offset + released == following) {
        FreeBlock next = readBlock(following);
        freed = {released + next.size, next.next};
        POOL_POISON(arena + following, sizeof next);
    }
    if (previous != noBlock) {
        FreeBlock before = readBlock(previous);
        if (previous + before.size == offset) {
            writeBlock(previous, {before.size + freed.size, freed.next});
            return;
        }
        writeBlock(previous, {before.size, offset});
    } else {
        firstFree = offset;
    }
    writeBlock(offset, freed);
}

std::uint32_t poolLargestBlock()
{
    ensureReady();
    std::uint32_t largest = 0;
    for (std::uint32_t offset = firstFree; offset != noBlock;) {
        FreeBlock block = readBlock(offset);
        if (block.size > largest)
            largest = block.size;
        offset = block.next;
    }
    return largest;
}

} // namespace platform
