// archivers/zipFormat.h
// The zip records both archivers read and write: signatures, sizes, flags and little-endian fields.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace archivers::zip {

constexpr std::uint32_t localHeaderSignature = 0x04034b50;
constexpr std::uint32_t centralHeaderSignature = 0x02014b50;
constexpr std::uint32_t endRecordSignature = 0x06054b50;
constexpr std::uint32_t zip64EndRecordSignature = 0x06064b50;
constexpr std::uint32_t zip64LocatorSignature = 0x07064b50;
constexpr std::uint32_t dataDescriptorSignature = 0x08074b50;

// Fixed parts; names, extra fields and comments follow them.
constexpr std::size_t localHeaderSize = 30;
constexpr std::size_t centralHeaderSize = 46;
constexpr std::size_t endRecordSize = 22;
constexpr std::size_t zip64EndRecordSize = 56;
constexpr std::size_t zip64LocatorSize = 20;

constexpr std::uint16_t zip64ExtraId = 0x0001;
constexpr std::uint16_t methodStored = 0;
constexpr std::uint16_t methodDeflated = 8;
constexpr std::uint16_t flagEncrypted = 0x0001;
constexpr std::uint16_t flagDataDescriptor = 0x0008;
constexpr std::uint16_t flagUtf8Name = 0x0800;

// What pkzip.exe writes: made on Unix by version 6.3 (as it always has, so readers see what they
// saw), needing 2.0 to inflate, 4.5 where a zip64 record or extra field is used.
constexpr std::uint16_t versionMadeBy = (3 << 8) | 63;
constexpr std::uint16_t versionDeflate = 20;
constexpr std::uint16_t versionZip64 = 45;

// A 16- or 32-bit field at its limit means "see the zip64 extra field".
constexpr std::uint16_t zip64Count = 0xFFFF;
constexpr std::uint32_t zip64Value = 0xFFFFFFFF;

// One entry as its central directory record gives it, with any zip64 values already applied.
struct Entry {
    std::string name;   // as stored
    std::uint16_t versionMadeBy = 0;
    std::uint16_t versionNeeded = 0;
    std::uint16_t flags = 0;
    std::uint16_t method = 0;
    std::uint16_t dosTime = 0;
    std::uint16_t dosDate = 0;
    std::uint32_t crc = 0;
    std::uint64_t compressedSize = 0;
    std::uint64_t size = 0;
    std::uint16_t internalAttributes = 0;
    std::uint32_t externalAttributes = 0;
    std::uint64_t localHeaderOffset = 0;
    std::string unicodeName;   // from an Info-ZIP Unicode path field that belongs to `name`; else empty
    std::string extra;         // the central record's extra field as stored, zip64 field included
    std::string comment;       // the central record's comment as stored
};

// How a name's encoding is told: printable ASCII, else sequences of a lead byte and its
// continuation bytes (nothing more is checked), else code page 437. A UTF-8 name is flagged so.
enum class NameEncoding { ascii, utf8, cp437 };

inline NameEncoding guessEncoding(std::string_view name)
{
    NameEncoding guess = NameEncoding::ascii;
    for (std::size_t i = 0; i < name.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(name[i]);
        if ((c > 31 && c < 128) || c == '\r' || c == '\n' || c == '\t')
            continue;
        guess = NameEncoding::utf8;
        const std::size_t following = (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2 : (c & 0xF8) == 0xF0 ? 3 : 0;
        if (following == 0 || i + following >= name.size())
            return NameEncoding::cp437;
        for (std::size_t j = 1; j <= following; ++j) {
            if ((static_cast<unsigned char>(name[i + j]) & 0xC0) != 0x80)
                return NameEncoding::cp437;
        }
        i += following;
    }
    return guess;
}

inline std::uint16_t get16(const unsigned char* p)
{
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

inline std::uint32_t get32(const unsigned char* p)
{
    return static_cast<std::uint32_t>(get16(p)) | (static_cast<std::uint32_t>(get16(p + 2)) << 16);
}

inline std::uint64_t get64(const unsigned char* p)
{
    return static_cast<std::uint64_t>(get32(p)) | (static_cast<std::uint64_t>(get32(p + 4)) << 32);
}

inline void put16(std::string& out, std::uint16_t value)
{
    out.push_back(static_cast<char>(value & 0xFF));
    out.push_back(static_cast<char>(value >> 8));
}

inline void put32(std::string& out, std::uint32_t value)
{
    put16(out, static_cast<std::uint16_t>(value & 0xFFFF));
    put16(out, static_cast<std::uint16_t>(value >> 16));
}

inline void put64(std::string& out, std::uint64_t value)
{
    put32(out, static_cast<std::uint32_t>(value & 0xFFFFFFFF));
    put32(out, static_cast<std::uint32_t>(value >> 32));
}

} // namespace archivers::zip
