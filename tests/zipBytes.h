// tests/zipBytes.h
// A zip archive's bytes changed in place for the tests: its little-endian fields, its entries' records.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace zipbytes {

inline std::uint32_t little(const std::string& bytes, std::size_t at, int width)
{
    std::uint32_t value = 0;
    for (int i = width - 1; i >= 0; --i)
        value = value << 8 | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(i)]);
    return value;
}

inline void putLittle(std::string& bytes, std::size_t at, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + static_cast<std::size_t>(i)] = static_cast<char>(value >> (8 * i));
}

// Calls `change` with the offsets of the central directory record and of the local header of
// every entry stored as `name`; false when there is none.
inline bool forEachRecord(std::string& bytes, const std::string& name,
                          const std::function<void(std::size_t central, std::size_t local)>& change)
{
    bool found = false;
    for (std::size_t at = bytes.find("PK\x01\x02"); at != std::string::npos; at = bytes.find("PK\x01\x02", at + 4)) {
        if (bytes.compare(at + 46, little(bytes, at + 28, 2), name) != 0)
            continue;
        change(at, little(bytes, at + 42, 4));
        found = true;
    }
    return found;
}

// The entry's uncompressed size, in its central record and its local header alike, set to `size`:
// as in a zip bomb, its data then inflates far past the size it declares.
inline bool understateSize(std::string& bytes, const std::string& name, std::uint32_t size)
{
    return forEachRecord(bytes, name, [&](std::size_t central, std::size_t local) {
        putLittle(bytes, central + 24, size);
        putLittle(bytes, local + 22, size);
    });
}

// The central record of the entry stored as `name` given `copies` times in all, each copy
// pointing at the entry's one local header, and the end record counting them: entries that share
// one entry's data, the zip bomb of overlapping entries. False when there is no such entry.
inline bool repeatRecord(std::string& bytes, const std::string& name, std::uint32_t copies)
{
    const std::size_t end = bytes.rfind("PK\x05\x06");
    if (end == std::string::npos || copies == 0)
        return false;
    std::string record;
    std::size_t after = 0;
    forEachRecord(bytes, name, [&](std::size_t central, std::size_t) {
        const std::size_t length = 46 + little(bytes, central + 28, 2) + little(bytes, central + 30, 2)
                                   + little(bytes, central + 32, 2);
        record = bytes.substr(central, length);
        after = central + length;
    });
    if (record.empty())
        return false;
    std::string copiesBytes;
    for (std::uint32_t i = 1; i < copies; ++i)
        copiesBytes += record;
    const std::uint32_t count = little(bytes, end + 10, 2) + copies - 1;
    const std::uint32_t size = little(bytes, end + 12, 4) + static_cast<std::uint32_t>(copiesBytes.size());
    bytes.insert(after, copiesBytes);
    const std::size_t moved = end + copiesBytes.size();
    bytes[moved + 8] = bytes[moved + 10] = static_cast<char>(count & 0xFF);
    bytes[moved + 9] = bytes[moved + 11] = static_cast<char>(count >> 8);
    putLittle(bytes, moved + 12, size);
    return true;
}

} // namespace zipbytes
