// platform/unicodeText.cpp
// UTF-8 to UTF-16 and back, lossless for every name a Windows file system holds.
#include "platform/unicodeText.h"

#include <cstdint>

namespace platform {

namespace {

bool isContinuation(unsigned char byte)
{
    return (byte & 0xC0) == 0x80;
}

// The code point of a sequence that utf8SequenceLength has accepted.
char32_t codePoint(std::string_view bytes, std::size_t length)
{
    // The caller has checked the length, so neither this byte nor the ones read in the loop can
    // lie past the end of the view.
    const auto lead = static_cast<unsigned char>(bytes[0]);
    if (length == 1)
        return lead;
    // The mask drops the length bits of the lead byte: 0x1F for two bytes, 0x0F for three, 0x07
    // for four. E2 82 AC starts as 2, becomes 0x82, then 0x20AC.
    char32_t value = lead & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i)
        value = (value << 6) | (static_cast<unsigned char>(bytes[i]) & 0x3F);
    return value;
}

bool isHighSurrogate(char32_t value)
{
    return value >= 0xD800 && value <= 0xDBFF;
}

bool isLowSurrogate(char32_t value)
{
    return value >= 0xDC00 && value <= 0xDFFF;
}

// Surrogates are not refused here: they fall in the three-byte branch, which is how a lone one
// survives the way out and back.
void appendUtf8(std::string& out, char32_t value)
{
    if (value < 0x80) {
        out += static_cast<char>(value);
    } else if (value < 0x800) {
        out += static_cast<char>(0xC0 | (value >> 6));
        out += static_cast<char>(0x80 | (value & 0x3F));
    } else if (value < 0x10000) {
        out += static_cast<char>(0xE0 | (value >> 12));
        out += static_cast<char>(0x80 | ((value >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (value & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (value >> 18));
        out += static_cast<char>(0x80 | ((value >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((value >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (value & 0x3F));
    }
}

} // namespace

std::size_t utf8SequenceLength(std::string_view bytes)
{
    if (bytes.empty())
        return 0;
    const auto lead = static_cast<unsigned char>(bytes[0]);
    // A zero byte counts as no sequence, so utf16Of refuses a text that holds one.
    if (lead == 0)
        return 0;
    if (lead < 0x80)
        return 1;
    // C0 and C1 could only begin overlong forms of values below 0x80, so two-byte sequences need
    // no shortest-form test further down.
    const std::size_t length = lead >= 0xC2 && lead <= 0xDF ? 2 : lead >= 0xE0 && lead <= 0xEF ? 3
                               : lead >= 0xF0 && lead <= 0xF4                              ? 4
                                                                                           : 0;
    // Must come before the loop, which reads up to `length` bytes.
    if (length == 0 || bytes.size() < length)
        return 0;
    for (std::size_t i = 1; i < length; ++i)
        if (!isContinuation(static_cast<unsigned char>(bytes[i])))
            return 0;
    const char32_t value = codePoint(bytes, length);
    // The shortest form only, and nothing past the last code point.
    if ((length == 3 && value < 0x800) || (length == 4 && (value < 0x10000 || value > 0x10FFFF)))
        return 0;
    return length;
}

bool utf16Of(std::string_view bytes, std::u16string& units)
{
    units.clear();
    // Enough for any text: one to three bytes give one unit, four bytes give two.
    units.reserve(bytes.size());
    bool afterHighSurrogate = false;
    for (std::size_t at = 0; at < bytes.size();) {
        const std::size_t length = utf8SequenceLength(bytes.substr(at));
        if (length == 0)
            return false;
        const char32_t value = codePoint(bytes.substr(at), length);
        // ED A0 BD ED B8 80 spells D83D DE00 this way and is refused, since utf8Of would turn
        // those units into F0 9F 98 80, not the same bytes.
        if (afterHighSurrogate && isLowSurrogate(value))
            return false;
        afterHighSurrogate = isHighSurrogate(value);
        if (value >= 0x10000) {
            // For 0x1F600 the remainder is 0xF600: its upper bits 0x3D give D83D, its low ten bits
            // 0x200 give DE00.
            units += static_cast<char16_t>(0xD800 + ((value - 0x10000) >> 10));
            units += static_cast<char16_t>(0xDC00 + ((value - 0x10000) & 0x3FF));
        } else {
            units += static_cast<char16_t>(value);
        }
        at += length;
    }
    return true;
}

std::string utf8Of(std::u16string_view units)
{
    std::string out;
    // The worst case is three bytes for a unit; a pair takes four for two.
    out.reserve(units.size() * 3);
    for (std::size_t at = 0; at < units.size(); ++at) {
        const char32_t unit = units[at];
        if (isHighSurrogate(unit) && at + 1 < units.size() && isLowSurrogate(units[at + 1])) {
            appendUtf8(out, 0x10000 + ((unit - 0xD800) << 10) + (units[at + 1] - 0xDC00));
            // Steps over the low half, already used; the loop's own increment passes the high one.
            ++at;
        } else {
            appendUtf8(out, unit);
        }
    }
    return out;
}

} // namespace platform
