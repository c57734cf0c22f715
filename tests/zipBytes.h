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

} // namespace zipbytes
