// text/textUtilities.cpp
// Case mapping, padding, stripping, words, numbers and path endings on bounded texts.
#include "text/textUtilities.h"

namespace text {

namespace {

// Maps, pads, strips, splits and converts short texts one byte at a time, with no locale involved.
// No state is shared: the functions leave their arguments unchanged and return new values, and odd
// input yields a fallback such as an empty text, 0 or -1 instead of an error. strip, except when
// it removes a character everywhere, and textToInt pass their work to versions that take a view
// and build no text. extractWords gets 1-based positions from wordStart and has slice cut between
// them.
constexpr char blank = ' ';

bool isDigit(char c) { return c >= '0' && c <= '9'; }

char lowerLetter(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

} // namespace

int hexDigitValue(char c)
{
    if (isDigit(c))
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    // A separate value for "no digit" is needed because 0 is a valid result; viewToInt gives up on
    // any negative one.
    return -1;
}

ScratchText upperCase(const ScratchText& value)
{
    ScratchText result;
    // The result has room for 255 characters, the most an 8-bit length can state, so nothing is
    // cut.
    result.length = value.length;
    for (std::uint8_t i = 0; i < value.length; ++i)
        result.chars[i] = upperLetter(value.chars[i]);
    return result;
}

std::string upperCased(std::string_view value)
{
    std::string result(value);
    for (char& c : result)
        c = upperLetter(c);
    return result;
}

ScratchText lowerCase(const ScratchText& value)
{
    ScratchText result;
    result.length = value.length;
    for (std::uint8_t i = 0; i < value.length; ++i)
        result.chars[i] = lowerLetter(value.chars[i]);
    return result;
}

bool equalsUpperCased(std::string_view value, std::string_view upper)
{
    if (value.size() != upper.size())
        return false;
    // A lower-case letter in `upper` never matches, because upperLetter never returns one.
    for (std::size_t i = 0; i < value.size(); ++i)
        if (upperLetter(value[i]) != upper[i])
            return false;
    return true;
}

ScratchText padRight(const ScratchText& value, std::uint8_t width, char fill)
{
    ScratchText result;
    result.length = width;
    for (std::uint8_t i = 0; i < width; ++i)
        result.chars[i] = i < value.length ? value.chars[i] : fill;
    return result;
}

// Each of these builds its one result in place: a second object returned on another path
// would be built aside and copied out, which costs more than the work itself.
ScratchText padLeft(const ScratchText& value, std::uint8_t width, char fill)
{
    ScratchText result;
    result.length = width;
    // A longer text has no fill and is cut at the right.
    const std::uint8_t firstText = value.length > width ? 0 : static_cast<std::uint8_t>(width - value.length);
    // For "abc" in width 5, firstText is 2: indexes 0 and 1 get the fill, 2 to 4 get the text.
    for (std::uint8_t i = 0; i < width; ++i)
        result.chars[i] = i < firstText ? fill : value.chars[i - firstText];
    return result;
}

ScratchText strip(char mode, char character, const ScratchText& value)
{
    mode = upperLetter(mode);
    ScratchText result;
    if (mode == 'A') {
        // The growing length is also the write position, so the kept characters close up without
        // gaps.
        for (std::uint8_t i = 0; i < value.length; ++i)
            if (value.chars[i] != character)
                result.chars[result.length++] = value.chars[i];
        return result;
    }
    const bool left = mode == 'L' || mode == 'B';
    const bool right = mode == 'R' || mode == 'B';
    // An unknown mode sets neither flag, so the view covers the whole text. The view points into
    // value and is copied into result before returning.
    const std::string_view kept = stripEnds(value.view(), character, left, right);
    result.assign(kept.data(), kept.size());
    return result;
}

std::string_view stripEnds(std::string_view value, char character, bool left, bool right)
{
    std::size_t begin = 0;
    std::size_t end = value.size();
    // begin stops at end, so a value made up only of the character becomes empty and the scan from
    // the right finds nothing to do.
    if (left)
        while (begin < end && value[begin] == character)
            ++begin;
    if (right)
        while (end > begin && value[end - 1] == character)
            --end;
    // The result points into the caller's bytes and is valid only as long as they are.
    return value.substr(begin, end - begin);
}

std::uint8_t wordStart(std::uint8_t start, std::uint8_t word, const ScratchText& value)
{
    if (value.empty() || word == 0 || start == 0 || start > value.length)
        return 0;
    bool inGap = true;
    std::uint8_t counter = 0;
    // The position is wider than 8 bits because a full text has length 255: an 8-bit counter would
    // wrap to 0 and the loop would not end.
    for (unsigned position = start; position <= value.length; ++position) {
        char c = value.at(static_cast<std::uint8_t>(position));
        if (inGap && c != blank) {
            ++counter;
            inGap = false;
            if (counter == word)
                return static_cast<std::uint8_t>(position);
        } else if (!inGap && c == blank) {
            inGap = true;
        }
    }
    return 0;
}

ScratchText extractWords(std::uint8_t first, std::uint8_t count, const ScratchText& value)
{
    if (value.empty())
        return ScratchText();
    std::uint8_t c = wordStart(1, first, value);
    if (c == 0)
        return ScratchText();
    // Formed in 8 bits on purpose: a count of 255 becomes word 0, which reaches the text's end.
    std::uint8_t next = static_cast<std::uint8_t>(count + 1);
    // Counted from c, the word at c is number 1, so number count + 1 is the first one not wanted.
    // In "one two  three" with first 1 and count 2, d is 10, e steps back over two blanks to 7,
    // and the slice is "one two".
    std::uint8_t d = wordStart(c, next, value);
    int e = value.length;
    if (d != 0) {
        e = d - 1;
        while (e >= 1 && value.at(static_cast<std::uint8_t>(e)) == blank)
            --e;
    }
    return slice(value, c, static_cast<std::int16_t>(e - c + 1));
}

ScratchText intToText(std::int32_t value)
{
    // Built from the magnitude in 32 unsigned bits, so the lowest value has no overflow.
    std::uint32_t magnitude = value < 0 ? 0u - static_cast<std::uint32_t>(value)
                                        : static_cast<std::uint32_t>(value);
    char digits[11];
    int count = 0;
    // Digits come out lowest first and are copied back in reverse below. The body runs before the
    // test so that 0 still gives one digit.
    do {
        digits[count++] = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    ScratchText result;
    if (value < 0)
        result.chars[result.length++] = '-';
    while (count > 0)
        result.chars[result.length++] = digits[--count];
    return result;
}

std::int16_t textToInt(const ScratchText& value)
{
    return viewToInt(value.view());
}

std::int16_t viewToInt(std::string_view value)
{
    std::size_t i = 0;
    const std::size_t n = value.size();
    while (i < n && value[i] == blank)
        ++i;
    bool negative = false;
    if (i < n && (value[i] == '+' || value[i] == '-')) {
        negative = value[i] == '-';
        ++i;
    }
    bool hexadecimal = false;
    if (i < n && value[i] == '$') {
        hexadecimal = true;
        ++i;
    }
    // Blanks alone, a lone sign or a lone "$" end up here.
    if (i == n)
        return 0;
    // 64 bits hold any 32-bit value times 16 plus a digit, so the range test comes after each digit.
    std::uint64_t number = 0;
    // The limit applies to the magnitude, before the sign is taken into account.
    const std::uint64_t limit = hexadecimal ? 0xFFFFFFFFu : 2147483647u;
    for (; i < n; ++i) {
        int digit = hexadecimal ? hexDigitValue(value[i]) : (isDigit(value[i]) ? value[i] - '0' : -1);
        if (digit < 0)
            return 0;
        number = number * (hexadecimal ? 16 : 10) + static_cast<unsigned>(digit);
        if (number > limit)
            return 0;
    }
    // Negation and the cut to 16 bits both wrap: "70000" gives 4464, "40000" gives -25536 and
    // "$FFFF" gives -1.
    std::uint32_t pattern = static_cast<std::uint32_t>(number);
    if (negative)
        pattern = 0u - pattern;
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(pattern & 0xFFFFu));
}

ScratchText rightPart(std::uint8_t count, const ScratchText& value)
{
    // With 5 characters and a count of 2 the position is 4. A count above the length makes it 0 or
    // less, which slice treats as 1, so the whole text comes back.
    std::int16_t position = static_cast<std::int16_t>(value.length - count + 1);
    return slice(value, position, count);
}

ScratchText withTrailingBackslash(const ScratchText& path)
{
    // For an empty path this is empty too and matches neither separator, so a backslash is added.
    const ScratchText last = rightPart(1, path);
    if (last == ScratchText("\\") || last == ScratchText("/"))
        return path;
    PathText stored = path + ScratchText("\\");
    return stored;
}

} // namespace text
