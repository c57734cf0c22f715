// tests/text/textUtilitiesTest.cpp
// Case mapping, padding, stripping, words, numbers and path endings.
#include "text/textUtilities.h"

#include <gtest/gtest.h>

#include <string>

using text::ScratchText;

namespace {

// Every byte value once, so the case tables are checked at every boundary.
ScratchText allBytesFrom(unsigned first, unsigned count)
{
    ScratchText value;
    // The characters are written directly and the length moves along with them, so byte 0 is
    // stored like any other. The count must not exceed the 255 characters that the text can hold.
    for (unsigned i = 0; i < count; ++i)
        value.chars[value.length++] = static_cast<char>(first + i);
    return value;
}

} // namespace

TEST(TextUtilitiesTest, CaseMappingChangesOnlyAsciiLetters)
{
    // All 256 byte values do not fit one text, so they are checked in two halves.
    for (unsigned first : {0u, 128u}) {
        ScratchText value = allBytesFrom(first, 128);
        ScratchText upper = text::upperCase(value);
        ScratchText lower = text::lowerCase(value);
        ASSERT_EQ(upper.length, 128);
        ASSERT_EQ(lower.length, 128);
        for (unsigned i = 0; i < 128; ++i) {
            unsigned byte = first + i;
            // The expected values come from the ASCII ranges and not from the C library, whose
            // result may depend on the locale. Bytes from 0x80 must stay as they are.
            unsigned expectUpper = (byte >= 0x61 && byte <= 0x7A) ? byte - 0x20 : byte;
            unsigned expectLower = (byte >= 0x41 && byte <= 0x5A) ? byte + 0x20 : byte;
            EXPECT_EQ(static_cast<unsigned char>(upper.chars[i]), expectUpper) << "byte " << byte;
            EXPECT_EQ(static_cast<unsigned char>(lower.chars[i]), expectLower) << "byte " << byte;
        }
    }
}

TEST(TextUtilitiesTest, UpperCasedComparisonAgreesWithUpperCase)
{
    struct Case {
        ScratchText value;
        ScratchText upper;
    };
    // Only the first text is upper-cased for the comparison: "BENCH USER" against "bench user" is
    // unequal. The byte \xe9 has no upper case here, so it does not match \xc9. The expected
    // result is computed with upperCase, which ties the two functions together.
    const Case cases[] = {
        {"Bench User", "BENCH USER"},    {"bench user ", "BENCH USER"}, {"BENCH USER", "bench user"},
        {"\xe9t\xe9", "\xe9T\xe9"},      {"\xe9t\xe9", "\xc9T\xc9"},    {"", ""},
        {allBytesFrom(0, 128), text::upperCase(allBytesFrom(0, 128))},
        {allBytesFrom(128, 128), allBytesFrom(128, 128)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(text::equalsUpperCased(c.value.view(), c.upper.view()), text::upperCase(c.value) == c.upper)
            << c.value.str() << " / " << c.upper.str();
}

TEST(TextUtilitiesTest, PadRightFillsOrCutsToWidth)
{
    EXPECT_EQ(text::padRight("abc", 5, '*').view(), "abc**");
    EXPECT_EQ(text::padRight("abcdef", 3, '*').view(), "abc");
    EXPECT_EQ(text::padRight("abc", 0, '*').view(), "");
    EXPECT_EQ(text::padRight("", 255, ' ').view(), std::string(255, ' '));
}

TEST(TextUtilitiesTest, PadLeftFillsBeforeAndCutsAtTheRight)
{
    EXPECT_EQ(text::padLeft("12", 5, '0').view(), "00012");
    // A text that is too long keeps its first characters, although the filling goes in front:
    // "abcdef" at width 3 gives "abc", not "def".
    EXPECT_EQ(text::padLeft("abcdef", 3, '0').view(), "abc");
    EXPECT_EQ(text::padLeft("abc", 3, '0').view(), "abc");
    EXPECT_EQ(text::padLeft("abc", 0, '0').view(), "");
    EXPECT_EQ(text::padLeft("", 2, '0').view(), "00");
}

TEST(TextUtilitiesTest, StripByMode)
{
    struct Case {
        char mode;
        char character;
        const char* value;
        const char* expected;
    };
    // The mode letter works in either case: L and R strip one end, B both ends, and A removes the
    // character everywhere. An unknown mode such as 'x' returns the text unchanged. Only the given
    // character is stripped, so a tab at the end also shields the blanks behind it.
    const Case cases[] = {
        {'b', ' ', "  a b  ", "a b"},   {'B', ' ', "  a b  ", "a b"},
        {'a', ' ', " a b ", "ab"},      {'x', ' ', " a b ", " a b "},
        {'L', ' ', "   ", ""},          {'R', ' ', "   ", ""},
        {'B', ' ', "   ", ""},          {'l', ' ', "  a  ", "a  "},
        {'r', ' ', "  a  ", "  a"},     {'B', ' ', "\t a \t", "\t a \t"},
        {'A', '0', "1000201", "121"},   {'B', ' ', "", ""},
        {'R', '\\', "C:\\X\\\\", "C:\\X"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(text::strip(c.mode, c.character, c.value).view(), c.expected)
            << "mode " << c.mode << " on '" << c.value << "'";
}

TEST(TextUtilitiesTest, WordStartCountsFromStartPosition)
{
    struct Case {
        std::uint8_t start;
        std::uint8_t word;
        const char* value;
        int expected;
    };
    // The result is a position counted from 1, or 0 when there is no such word, when the word
    // number is 0, or when the start is 0 or past the end. Counting begins at the start position
    // even inside a word: from 3 in "abc de" the "c" is word 1 and "de", at 5, is word 2. Only
    // blanks separate words, not tabs or commas.
    const Case cases[] = {
        {1, 2, "  ab  cd", 7}, {1, 3, "ab cd", 0},   {4, 1, "abcdef", 4},
        {0, 1, "abc", 0},      {4, 1, "abc", 0},     {3, 1, "abc", 3},
        {1, 3, "ab cd  ", 0},  {1, 0, "ab", 0},      {1, 1, "", 0},
        {1, 2, "a\tb c", 5},   {1, 2, "a,b c", 5},   {3, 2, "abc de", 5},
    };
    for (const Case& c : cases)
        EXPECT_EQ(text::wordStart(c.start, c.word, c.value), c.expected)
            << "start " << int(c.start) << " word " << int(c.word) << " of '" << c.value << "'";
}

TEST(TextUtilitiesTest, ExtractWordsTakesARunOfWords)
{
    struct Case {
        std::uint8_t first;
        std::uint8_t count;
        const char* value;
        const char* expected;
    };
    // The run is copied with the blanks between its words. It ends with its last word if another
    // word follows, as "a  b" does, but runs to the end of the text if the count goes beyond the
    // words there are, which keeps the trailing blanks in "b  c  ".
    const Case cases[] = {
        {1, 1, "pkzip.exe -m", "pkzip.exe"},
        {2, 99, "pkzip.exe -m", "-m"},
        {2, 99, "pkzip.exe", ""},
        {2, 99, "a  b  c  ", "b  c  "},
        {1, 2, "a  b  c", "a  b"},
        {1, 0, "a b", ""},
        {4, 1, "a b c", ""},
        {0, 1, "a b c", ""},
        {1, 1, "", ""},
        {1, 1, "  lead trail  ", "lead"},
        // count + 1 wraps to word 0 in 8 bits, so the run reaches the end of the text.
        {1, 255, "a b c ", "a b c "},
        {2, 254, "a b c", "b c"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(text::extractWords(c.first, c.count, c.value).view(), c.expected)
            << "first " << int(c.first) << " count " << int(c.count) << " of '" << c.value << "'";
}

TEST(TextUtilitiesTest, IntToTextDecimal)
{
    EXPECT_EQ(text::intToText(-5).view(), "-5");
    EXPECT_EQ(text::intToText(0).view(), "0");
    EXPECT_EQ(text::intToText(65535).view(), "65535");
    EXPECT_EQ(text::intToText(2147483647).view(), "2147483647");
    // Written as a subtraction because 2147483648 does not fit an int, so the minus sign would
    // apply to a constant of a wider type.
    EXPECT_EQ(text::intToText(-2147483647 - 1).view(), "-2147483648");
}

TEST(TextUtilitiesTest, TextToIntNumbersAndNonNumbers)
{
    struct Case {
        const char* value;
        int expected;
    };
    // A number is read in 32 bits and its low 16 bits are returned as a signed value: 70000 -
    // 65536 = 4464, 40000 - 65536 = -25536, and 2147483647, which is 0x7FFFFFFF, gives -1. Leading
    // blanks are accepted, while a tab or anything after the digits makes the text no number. The
    // result is then 0, which a caller cannot tell from a real "0".
    const Case cases[] = {
        {"", 0},          {"   ", 0},        {"+", 0},          {"-", 0},
        {"12 ", 0},       {"1x", 0},         {"2147483648", 0}, {"-2147483648", 0},
        {"  42", 42},     {"-7", -7},        {"+7", 7},         {"$1F", 31},
        {"$1f", 31},      {"70000", 4464},   {"40000", -25536}, {"$FFFF", -1},
        {"$", 0},         {"$G", 0},         {"$FFFFFFFF", -1}, {"$100000000", 0},
        {"-$1F", -31},    {"$-1", 0},        {"2147483647", -1}, {"-2147483647", 1},
        {"0", 0},         {"007", 7},        {"\t1", 0},        {"1 2", 0},
        {"$000000010", 16}, {"- 1", 0},      {"32767", 32767},  {"-32768", -32768},
    };
    for (const Case& c : cases)
        EXPECT_EQ(text::textToInt(c.value), c.expected) << "'" << c.value << "'";
}

TEST(TextUtilitiesTest, RightPartTakesTheLastCharacters)
{
    EXPECT_EQ(text::rightPart(3, "abcdef").view(), "def");
    EXPECT_EQ(text::rightPart(10, "abc").view(), "abc");
    EXPECT_EQ(text::rightPart(0, "abc").view(), "");
    EXPECT_EQ(text::rightPart(1, "").view(), "");
    EXPECT_EQ(text::rightPart(255, ScratchText(std::string(255, 'z'))).view(), std::string(255, 'z'));
}

TEST(TextUtilitiesTest, AddTrailingBackslash)
{
    struct Case {
        std::string path;
        std::string expected;
    };
    // The "q" in the last place shows that a full text is left alone and its final character is
    // not replaced by a backslash.
    const std::string long255 = std::string(254, 'p') + "q";
    const std::string long254 = std::string(254, 'p');
    // A final slash counts as an ending too, so nothing is added to "/tmp/work/". An empty path
    // becomes a lone backslash. 254 characters is the longest path that still has room for one.
    const Case cases[] = {
        {"c:\\temp", "c:\\temp\\"},
        {"c:\\temp\\", "c:\\temp\\"},
        {"/tmp/work/", "/tmp/work/"},
        {"/tmp/work", "/tmp/work\\"},
        {"", "\\"},
        {long255, long255},
        {long254, long254 + "\\"},
    };
    for (const Case& c : cases) {
        text::PathText path(c.path);
        text::addTrailingBackslash(path);
        EXPECT_EQ(path.view(), c.expected) << "'" << c.path << "'";
    }


    // The function changes the text in place and also takes a text of another capacity than
    // PathText.
    text::ShortText option("-dC:\\TMP");
    text::addTrailingBackslash(option);
    EXPECT_EQ(option.view(), "-dC:\\TMP\\");
}
