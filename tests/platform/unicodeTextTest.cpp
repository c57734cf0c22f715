// tests/platform/unicodeTextTest.cpp
// UTF-8 and UTF-16, as the Windows host converts every name, tested on every host.
#include "platform/unicodeText.h"

#include <gtest/gtest.h>

namespace {

TEST(UnicodeTextTest, NamesComeThroughBothWaysUnchanged)
{
    struct Case {
        std::string utf8;
        std::u16string utf16;
    };
    const Case cases[] = {
        {"A.QWK", u"A.QWK"},
        {"\xC3\x84\xC3\xBC\xC3\xB6Q.TXT", u"\u00C4\u00FC\u00F6Q.TXT"},
        {"C:\\\xD0\x9F\xD0\xBE\xD1\x87\xD1\x82\xD0\xB0\\A.QWK", u"C:\\\u041F\u043E\u0447\u0442\u0430\\A.QWK"},
        {"\xE2\x82\xAC\xF0\x9F\x93\xAC", u"\u20AC\U0001F4EC"},
        // A surrogate without its partner, which an NTFS name may hold.
        {"a\xED\xA0\x80z", std::u16string{u'a', char16_t(0xD800), u'z'}},
        {"\xED\xB0\x80", std::u16string{char16_t(0xDC00)}},
        {"", u""},
    };
    for (const Case& c : cases) {
        std::u16string units;
        EXPECT_TRUE(platform::utf16Of(c.utf8, units)) << c.utf8;
        EXPECT_EQ(units, c.utf16) << c.utf8;
        EXPECT_EQ(platform::utf8Of(c.utf16), c.utf8);
    }
}

TEST(UnicodeTextTest, BytesThatAreNotUtf8AreRefused)
{
    // CP437 and Latin-1 bytes, cut, overlong and past-the-end sequences, a zero byte, and a pair
    // spelled as two sequences.
    for (const std::string& bytes : {std::string("\x8E\x81.TXT"), std::string("\xC4"), std::string("\xE2\x82"),
                                    std::string("\xC0\xAF"), std::string("\xE0\x80\xAF"), std::string("\xF4\x90\x80\x80"),
                                    std::string("\xF8\x88\x80\x80\x80"), std::string("a\0b", 3),
                                    std::string("\xED\xA0\x80\xED\xB0\x80"), std::string("\x80")}) {
        std::u16string units;
        EXPECT_FALSE(platform::utf16Of(bytes, units)) << bytes;
    }
    EXPECT_EQ(platform::utf8SequenceLength("\x8E\x81"), 0u);
    EXPECT_EQ(platform::utf8SequenceLength("\xC3\x84x"), 2u);
    EXPECT_EQ(platform::utf8SequenceLength("\xF0\x9F\x93\xAC"), 4u);
}

} // namespace
