// tests/referenceNumber.h
// QWK numbers worked out apart from the program's code, for tests and fuzz targets: headers and MSBIN.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace reference {

// Leading blanks, an optional sign, then decimal digits or "$" and hexadecimal digits to the very
// end, within 32 bits; the low 16 bits, signed. Anything else is 0.
inline std::int16_t textToInt(std::string_view s)
{
    std::size_t i = 0;
    while (i < s.size() && s[i] == ' ')
        ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-'))
        negative = s[i++] == '-';
    const bool hex = i < s.size() && s[i] == '$';
    if (hex)
        ++i;
    if (i == s.size())
        return 0;
    std::uint64_t value = 0;
    for (; i < s.size(); ++i) {
        const char c = s[i];
        int digit = -1;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (hex && c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (hex && c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        if (digit < 0)
            return 0;
        value = value * (hex ? 16 : 10) + static_cast<unsigned>(digit);
        if (value > (hex ? 0xFFFFFFFFull : 2147483647ull))
            return 0;
    }
    std::uint32_t pattern = static_cast<std::uint32_t>(value);
    if (negative)
        pattern = 0u - pattern;
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(pattern & 0xFFFF));
}

// The 4-byte Microsoft binary single of an index record.
inline std::string msbin(std::int32_t value)
{
    std::string bytes(4, '\0');
    if (value == 0)
        return bytes;
    const std::uint32_t magnitude =
        value < 0 ? 0u - static_cast<std::uint32_t>(value) : static_cast<std::uint32_t>(value);
    int top = 31;
    while ((magnitude >> top) == 0)
        --top;
    const std::uint32_t rest = magnitude - (1u << top);
    const std::uint32_t fraction = top <= 23 ? rest << (23 - top) : rest >> (top - 23);
    bytes[0] = static_cast<char>(fraction & 0xFF);
    bytes[1] = static_cast<char>((fraction >> 8) & 0xFF);
    bytes[2] = static_cast<char>(((fraction >> 16) & 0x7F) | (value < 0 ? 0x80 : 0));
    bytes[3] = static_cast<char>(129 + top);
    return bytes;
}

} // namespace reference
