// tests/text/boundedTextTest.cpp
// Storing, joining, slicing and searching bounded texts.
#include "text/boundedText.h"

#include <gtest/gtest.h>

#include <string>

using text::BoundedText;
using text::ScratchText;

// The length is kept beside the characters, so a text is cut by count and may hold zero bytes.
TEST(BoundedTextTest, StoreKeepsFirstCharacters)
{
    BoundedText<5> shortOne("abcdefgh");
    EXPECT_EQ(shortOne.view(), "abcde");

    ScratchText longOne(std::string(300, 'x') + "y");
    EXPECT_EQ(longOne.length, 255);
    EXPECT_EQ(longOne.view(), std::string(255, 'x'));
    // Copying into a smaller text cuts again, here from 255 to 25 characters.
    text::ShortText name = longOne;
    EXPECT_EQ(name.view(), std::string(25, 'x'));

    // The zero byte is an ordinary character and does not end the text.
    std::string withZero("a\0b", 3);
    ScratchText zeroText(withZero);
    EXPECT_EQ(zeroText.length, 3);
    EXPECT_EQ(zeroText.view(), withZero);
}

TEST(BoundedTextTest, JoiningKeepsFirst255Characters)
{
    ScratchText a(std::string(200, 'a'));
    ScratchText b(std::string(200, 'b'));
    // Of the 400 characters the first 255 stay: all 200 of a and 55 of b.
    ScratchText joined = a + b;
    EXPECT_EQ(joined.length, 255);
    EXPECT_EQ(joined.view(), std::string(200, 'a') + std::string(55, 'b'));
    EXPECT_EQ((ScratchText("ab") + ScratchText("")).view(), "ab");
}

TEST(BoundedTextTest, EqualityIsExactAndIgnoresCapacity)
{
    EXPECT_TRUE(ScratchText("abc") == BoundedText<3>("abc"));
    EXPECT_FALSE(ScratchText("abc") == ScratchText("ABC"));
    EXPECT_FALSE(ScratchText("abc") == ScratchText("abcd"));
    // The explicit length keeps the zero byte in the string, so the lengths compared are 2 and 1.
    EXPECT_FALSE(ScratchText(std::string("a\0", 2)) == ScratchText("a"));
}

TEST(BoundedTextTest, FromBytesKeepsEveryByte)
{
    const unsigned char bytes[] = {0x00, 0xFF, 0x20, 0x41};
    ScratchText value = text::fromBytes(bytes, 4);
    ASSERT_EQ(value.length, 4);
    EXPECT_EQ(static_cast<unsigned char>(value.chars[0]), 0x00);
    EXPECT_EQ(static_cast<unsigned char>(value.chars[1]), 0xFF);
    // at counts from 1, so at(4) is chars[3], the byte 0x41.
    EXPECT_EQ(value.at(4), 'A');
}

TEST(BoundedTextTest, SliceBoundaries)
{
    struct Case {
        std::int16_t index;
        std::int16_t count;
        const char* expected;
    };
    // Positions count from 1. An index below 1 is taken as 1 without shortening the count, so -5
    // with 2 gives "ab". A count past the end stops at the end, and one of 0 or less gives
    // nothing. Index 3 with count 32767 adds up to more than 16 bits can hold and must still give
    // "cdef".
    const Case cases[] = {
        {1, 3, "abc"},    {0, 2, "ab"},   {-5, 2, "ab"},    {4, 99, "def"},
        {6, 1, "f"},      {7, 1, ""},     {2, 0, ""},       {2, -1, ""},
        {3, 32767, "cdef"}, {32767, 1, ""}, {-32768, 32767, "abcdef"},
    };
    ScratchText value("abcdef");
    for (const Case& c : cases)
        EXPECT_EQ(text::slice(value, c.index, c.count).view(), c.expected)
            << "index " << c.index << " count " << c.count;
}

TEST(BoundedTextTest, PositionOfFindsFirstOccurrence)
{
    struct Case {
        const char* needle;
        const char* value;
        int expected;
    };
    // Positions count from 1 and 0 means not found. An empty needle is never found, unlike in
    // std::string::find.
    const Case cases[] = {
        {"*", "a*b*", 2},   {"ab", "xxabab", 3}, {"abc", "ab", 0}, {"a", "", 0},
        {"q", "abc", 0},    {"abc", "abc", 1},   {"c", "abc", 3},  {"", "abc", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(text::positionOf(c.needle, c.value), c.expected)
            << c.needle << " in " << c.value;
}
