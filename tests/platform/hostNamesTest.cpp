// tests/platform/hostNamesTest.cpp
// The plain-file-name rule of Windows, tested on every host.
#include "platform/hostNames.h"

#include <gtest/gtest.h>

namespace {

TEST(HostNamesTest, WindowsHoldsOnlyNamesThatReachAPlainFile)
{
    struct Case {
        const char* name;
        bool plain;
    };
    const Case cases[] = {
        {"NEW.QWK", true},     {"new.qwk", true},     {"CONTROL.DAT", true}, {"COM0", true},
        {"CONSOLE.QWK", true}, {"LPT10", true},       {"A B.QWK", true},     {".hidden", true},
        {"CON", false},        {"con", false},        {"NUL.QWK", false},    {"nul .qwk", false},
        {"COM1", false},       {"lpt9.txt", false},   {"AUX", false},        {"PRN.DAT", false},
        {"NEW.QWK:ads", false}, {"C:NEW.QWK", false}, {"NEW.", false},       {"NEW.QWK ", false},
        {"", false},           {".", false},          {"..", false},         {"A|B", false},
        {"A\\B", false},       {"A/B", false},        {"A?", false},         {"A\x01", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(platform::isPlainWindowsName(c.name), c.plain) << '"' << c.name << '"';
}

#ifndef _WIN32
TEST(HostNamesTest, PosixHoldsEveryNameButTheDirectoryNames)
{
    EXPECT_TRUE(platform::isPlainFileName("CON"));
    EXPECT_TRUE(platform::isPlainFileName("NEW.QWK:ads"));
    EXPECT_TRUE(platform::isPlainFileName("NEW."));
    EXPECT_FALSE(platform::isPlainFileName(""));
    EXPECT_FALSE(platform::isPlainFileName(".."));
    EXPECT_FALSE(platform::isPlainFileName("A/B"));
}
#endif

} // namespace
