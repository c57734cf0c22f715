// text/textUtilities.h
// Case mapping, padding, stripping, words, numbers and path endings on bounded texts.
#pragma once

#include "text/boundedText.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace text {

// None of these fails or reports anything: odd arguments give the results stated here.
// Positions, widths, counts and word numbers count from 1 and are 8-bit.

// Only a to z (0x61-0x7A) become A to Z; every other byte stays.
inline char upperLetter(char c)
{
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}
ScratchText upperCase(const ScratchText& value);
// The same for a text of any length.
std::string upperCased(std::string_view value);
// Only A to Z (0x41-0x5A) become a to z; every other byte stays.
ScratchText lowerCase(const ScratchText& value);
// True when value, upper-cased as upperCase does, equals `upper` byte for byte; no text is built.
bool equalsUpperCased(std::string_view value, std::string_view upper);

// Exactly width characters: the text at the left, fill after it; a longer text is cut.
ScratchText padRight(const ScratchText& value, std::uint8_t width, char fill);
// Exactly width characters: fill, then the text at the right. A text longer than the width is
// cut at the right, like padRight does, not at the left.
ScratchText padLeft(const ScratchText& value, std::uint8_t width, char fill);

// Removes the character by mode (upper-cased first): 'L' at the left, 'R' at the right, 'B' both
// ends, 'A' everywhere; any other mode returns the text unchanged.
ScratchText strip(char mode, char character, const ScratchText& value);
// The part of value left when the character is removed at the left end, the right end or both.
std::string_view stripEnds(std::string_view value, char character, bool left, bool right);

// Words are maximal runs of characters other than the blank (0x20); nothing else separates.
// The position at which word number `word` begins, counting from `start` as if a blank stood just
// before it; 0 when there is no such word, or when start is 0 or beyond the text.
std::uint8_t wordStart(std::uint8_t start, std::uint8_t word, const ScratchText& value);
// From the start of word `first` to the end of the last of `count` words, the blanks between
// them as they stand; blanks at the end of the text stay when the run reaches the last word.
// count + 1 is formed in 8 bits, so a count of 255 reaches the end of the text.
ScratchText extractWords(std::uint8_t first, std::uint8_t count, const ScratchText& value);

// Decimal, with a minus sign for negative values and no leading zero.
ScratchText intToText(std::int32_t value);
// Leading blanks, an optional sign, then "$" and hexadecimal digits or decimal digits to the very
// end; the value must fit 32 bits. The low 16 bits as a signed number; 0 when not a number.
std::int16_t textToInt(const ScratchText& value);
// textToInt for any bytes, without a text built from them first.
std::int16_t viewToInt(std::string_view value);
// The value of a hexadecimal digit (0-9, A-F, a-f), or -1.
int hexDigitValue(char c);

// The last count characters.
ScratchText rightPart(std::uint8_t count, const ScratchText& value);

// Appends "\" unless the path already ends with "\" or "/" (the host's separator on POSIX, which
// the DOS view accepts too), storing with the capacity of a path (255), so a path of 255
// characters without a final separator stays as it is. An empty path becomes "\".
template <std::uint8_t Capacity>
void addTrailingBackslash(BoundedText<Capacity>& path);

// The value addTrailingBackslash stores, for a path of any capacity.
ScratchText withTrailingBackslash(const ScratchText& path);

template <std::uint8_t Capacity>
void addTrailingBackslash(BoundedText<Capacity>& path)
{
    path = withTrailingBackslash(path);
}

} // namespace text
