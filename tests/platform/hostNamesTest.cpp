// tests/platform/hostNamesTest.cpp
// The plain-file-name rule of Windows, tested on every host.
#include "platform/hostNames.h"

#include <gtest/gtest.h>

namespace {

// Runs tables of names through the Windows rule for a single file name and the one for a whole
// path; both judge the text alone, so no files are needed. A last test, for POSIX hosts, checks
// the rule the host itself goes by.
TEST(HostNamesTest, WindowsHoldsOnlyNamesThatReachAPlainFile)
{
    struct Case {
        const char* name;
        bool plain;
    };
    // A device name is refused in either case and with an extension, even after a space as in "nul
    // .qwk", while COM0, LPT10 and CONSOLE are ordinary; CONIN$ is refused only when bare. A
    // trailing dot or space fails because Windows drops it and would reach another file.
    const Case cases[] = {
        {"NEW.QWK", true},     {"new.qwk", true},     {"CONTROL.DAT", true}, {"COM0", true},
        {"CONSOLE.QWK", true}, {"LPT10", true},       {"A B.QWK", true},     {".hidden", true},
        {"CON", false},        {"con", false},        {"NUL.QWK", false},    {"nul .qwk", false},
        {"COM1", false},       {"lpt9.txt", false},   {"AUX", false},        {"PRN.DAT", false},
        {"NEW.QWK:ads", false}, {"C:NEW.QWK", false}, {"NEW.", false},       {"NEW.QWK ", false},
        {"", false},           {".", false},          {"..", false},         {"A|B", false},
        {"A\\B", false},       {"A/B", false},        {"A?", false},         {"A\x01", false},
        {"CONIN$", false},     {"conout$", false},    {"CONIN$.QWK", true},  {"\xD0\x9F.QWK", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(platform::isPlainWindowsName(c.name), c.plain) << '"' << c.name << '"';
}

// Every name the Windows host layer hands a file call.
TEST(HostNamesTest, WindowsPathsReachOnlyTheFilesTheyName)
{
    struct Case {
        const char* path;
        bool plain;
    };
    // Directories count as well as the last name, so CON in the middle fails the path. Some things
    // refused as a name may stand in a path: a drive, "." and "..", or nothing at all.
    const Case cases[] = {
        {"C:\\Mail\\NEW.QWK", true},   {"c:/mail/new.qwk", true},     {"C:NEW.QWK", true},
        {"NEW.QWK", true},             {"..\\in\\.\\A.QWK", true},  {"\\\\server\\share\\A.QWK", true},
        {"C:\\work\\", true},          {"C:\\", true},                {"", true},
        {"\\mail\\\\A.QWK", true},       {"C:\\\xD0\x9F\xD0\xBE\xD1\x87\xD1\x82\xD0\xB0\\A.QWK", true},
        {"NEW.QWK:ads", false},        {"C:\\Mail\\NEW.QWK:ads", false}, {"C:\\Mail\\CON", false},
        {"NUL.QWK", false},            {"C:\\CON\\A.QWK", false},     {"A.QWK.", false},
        {"C:\\Mail \\A.QWK", false},   {"sub.\\A.QWK", false},       {"\\\\.\\CON", false},
        {"\\\\?\\C:\\A.QWK", false},   {"//./pipe/x", false},         {"\\??\\C:\\A.QWK", false},
        {"1:\\A.QWK", false},            {"C:\\*.QWK", false},          {"C:\\a|b", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(platform::isPlainWindowsPath(c.path), c.plain) << '"' << c.path << '"';
}

#ifndef _WIN32
// Device names, colons and trailing dots are ordinary characters here; a separator still fails,
// since it would lead into another directory.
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
