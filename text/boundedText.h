// text/boundedText.h
// Texts of 0 to 255 one-byte characters with a fixed capacity per variable.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace text {

// The capacities the program uses, named so a port sees them in one place.
constexpr std::uint8_t scratchCapacity = 255; // scratch values, console lines
constexpr std::uint8_t pathCapacity = 255;    // paths, packet names, archiver commands, options
constexpr std::uint8_t shortCapacity = 25;    // the personal name (a header's To field)

// A text of at most Capacity characters. Any byte, the zero byte included, is an ordinary
// character; the length is stored with the text. Storing a longer text into it keeps the first
// Capacity characters without notice; that is the only truncation rule of the program, and both
// the converting constructor and assignment from another capacity follow it.
template <std::uint8_t Capacity>
struct BoundedText {
    static_assert(Capacity >= 1, "a text holds at least one character");
    static constexpr std::uint8_t capacity = Capacity;

    std::uint8_t length = 0;
    char chars[Capacity] = {};

    constexpr BoundedText() = default;

    // From a C++ string: the first Capacity bytes.
    constexpr BoundedText(std::string_view value) { assign(value.data(), value.size()); }
    constexpr BoundedText(const char* value) : BoundedText(std::string_view(value)) {}

    // Storing a text of another capacity.
    template <std::uint8_t Other>
    constexpr BoundedText(const BoundedText<Other>& other) { assign(other.chars, other.length); }

    constexpr void assign(const char* data, std::size_t size)
    {
        length = static_cast<std::uint8_t>(size < Capacity ? size : Capacity);
        std::char_traits<char>::copy(chars, data, length);
    }

    // Position counted from 1, as every text operation counts. No bounds check: callers keep
    // 1 <= position <= length.
    constexpr char at(std::uint8_t position) const { return chars[position - 1]; }

    constexpr bool empty() const { return length == 0; }
    constexpr std::string_view view() const { return std::string_view(chars, length); }
    std::string str() const { return std::string(chars, length); }
};

using ScratchText = BoundedText<scratchCapacity>;
using PathText = BoundedText<pathCapacity>;
using ShortText = BoundedText<shortCapacity>;

// Equal when both have the same length and the same bytes; case matters; capacity does not.
template <std::uint8_t A, std::uint8_t B>
constexpr bool operator==(const BoundedText<A>& a, const BoundedText<B>& b)
{
    return a.view() == b.view();
}

// a followed by b, at most 255 characters.
ScratchText operator+(const ScratchText& a, const ScratchText& b);

// A text of exactly the n bytes given (n up to 255).
ScratchText fromBytes(const void* bytes, std::uint8_t n);

// The characters from position index on, at most count of them. An index below 1 acts as 1; the
// result is empty when count is 0 or less or when index lies beyond the last character.
ScratchText slice(const ScratchText& value, std::int16_t index, std::int16_t count);

// Position of the first occurrence of needle in value, searching from the left; 0 when it does
// not occur (an empty value, or a needle longer than it, gives 0). An empty needle gives 0.
std::uint8_t positionOf(const ScratchText& needle, const ScratchText& value);

} // namespace text
