// platform/caseIndex.cpp
// A set of names ignoring case, as hashes in one open-addressed table.
#include "platform/caseIndex.h"

#include "platform/asciiCase.h"

namespace platform {

namespace {

// FNV-1a over the lowered name; 0 is kept for the empty slot.
std::uint64_t foldedHash(std::string_view name)
{
    std::uint64_t hash = 0xCBF29CE484222325ull;
    for (char c : name) {
        hash ^= static_cast<unsigned char>(lowerAscii(c));
        hash *= 0x100000001B3ull;
    }
    return hash == 0 ? 1 : hash;
}

std::size_t slotOf(const std::vector<std::uint64_t>& slots, std::uint64_t hash)
{
    const std::size_t mask = slots.size() - 1;
    std::size_t at = static_cast<std::size_t>(hash ^ (hash >> 32)) & mask;
    while (slots[at] != 0 && slots[at] != hash)
        at = (at + 1) & mask;
    return at;
}

void insert(std::vector<std::uint64_t>& slots, std::uint64_t hash, std::size_t& count)
{
    const std::size_t at = slotOf(slots, hash);
    if (slots[at] == 0) {
        slots[at] = hash;
        ++count;
    }
}

} // namespace

void clearNames(FoldedNames& names)
{
    names.slots.clear();
    names.slots.shrink_to_fit();
    names.count = 0;
}

void addName(FoldedNames& names, std::string_view name)
{
    // At most half full, so a probe ends soon; the table doubles as the directory grows.
    if (names.slots.empty() || (names.count + 1) * 2 > names.slots.size()) {
        std::vector<std::uint64_t> larger(names.slots.empty() ? 64 : names.slots.size() * 2, 0);
        std::size_t count = 0;
        for (std::uint64_t hash : names.slots)
            if (hash != 0)
                insert(larger, hash, count);
        names.slots.swap(larger);
        names.count = count;
    }
    insert(names.slots, foldedHash(name), names.count);
}

bool mayHoldName(const FoldedNames& names, std::string_view name)
{
    if (names.slots.empty())
        return false;
    const std::uint64_t hash = foldedHash(name);
    return names.slots[slotOf(names.slots, hash)] == hash;
}

} // namespace platform
