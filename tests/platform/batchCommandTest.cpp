// tests/platform/batchCommandTest.cpp
// The quoting of Windows command lines, for programs and for batch files through cmd.exe, tested on every host.
#include "platform/batchCommand.h"

#include <gtest/gtest.h>

namespace {

// What a Windows program's runtime splits back into exactly these words.
TEST(BatchCommandTest, AProgramsCommandLineQuotesOnlyWhatWouldSplitOrVanish)
{
    struct Case {
        std::vector<std::string> words;
        const char* line;
    };
    const Case cases[] = {
        {{}, ""},
        {{"pkunzip.exe", "-o", "A.QWK"}, "pkunzip.exe -o A.QWK"},
        {{"x", ""}, R"(x "")"},
        {{"My Mail.QWK"}, R"("My Mail.QWK")"},
        {{"a\tb"}, "\"a\tb\""},
        {{"say\"x"}, R"("say\"x")"},
        // Backslashes count only before a quote, the closing one included.
        {{"C:\\work\\ dir\\"}, R"("C:\work\ dir\\")"},
        {{"a\\\"b"}, R"("a\\\"b")"},
        {{"C:\\plain\\"}, R"(C:\plain\)"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(platform::windowsCommandLine(c.words), c.line) << c.line;
}

TEST(BatchCommandTest, BatchFilesAreTheNamesWindowsRunsThroughCmd)
{
    struct Case {
        const char* path;
        bool batch;
    };
    const Case cases[] = {
        {"unzip.bat", true},        {"C:\\Tools\\UNZIP.BAT", true}, {"x.Cmd", true},  {"x.bat.", true},
        {"x.bat . .", true},        {"pkunzip.exe", false},          {"x.bat.exe", false}, {"bat", false},
        {"x.batch", false},         {".bat", true},                  {"", false},      {"x.cmd\\", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(platform::isBatchFile(c.path), c.batch) << '"' << c.path << '"';
}

// What cmd.exe gets after "/c": every word between quotes, the whole between one more pair.
TEST(BatchCommandTest, EveryWordIsQuotedSoCmdReadsNoneOfItsCharacters)
{
    struct Case {
        std::vector<std::string> words;
        const char* line;
    };
    const Case cases[] = {
        {{}, R"(""C:\z\u.bat"")"},
        {{"-o", "A.QWK"}, R"(""C:\z\u.bat" "-o" "A.QWK"")"},
        {{"A&md;PWNED&.QWK"}, R"(""C:\z\u.bat" "A&md;PWNED&.QWK"")"},
        {{"a|b", "<x>", "^(y)", "1,2;3=4", "!PATH!"}, R"-(""C:\z\u.bat" "a|b" "<x>" "^(y)" "1,2;3=4" "!PATH!"")-"},
        {{"My Mail.QWK", ""}, R"(""C:\z\u.bat" "My Mail.QWK" """)"},
        // A program the batch file hands "%1" on to reads "C:\work\" back, not C:\work".
        {{"C:\\work\\", "a\\b", "c\\\\"}, R"(""C:\z\u.bat" "C:\work\\" "a\b" "c\\\\"")"},
        {{"Почта\\A.QWK"}, R"(""C:\z\u.bat" "Почта\A.QWK"")"},
    };
    for (const Case& c : cases) {
        const std::optional<std::string> line = platform::batchCommandLine("C:\\z\\u.bat", c.words);
        ASSERT_TRUE(line.has_value()) << c.line;
        EXPECT_EQ(*line, c.line);
    }
    EXPECT_EQ(platform::batchCommandLine("C:\\A&B (x)\\u.bat", {"-o"}).value_or("none"), R"-(""C:\A&B (x)\u.bat" "-o"")-");
}

TEST(BatchCommandTest, AWordThatCannotBeMadeSafeRunsNothing)
{
    for (const char* word : {"say\"x", "\"", "100%.QWK", "%PATH%", "a\nb", "a\rb", "a\tb", "a\x1A"}) {
        EXPECT_FALSE(platform::batchCommandLine("u.bat", {"-o", word}).has_value()) << word;
        EXPECT_FALSE(platform::batchCommandLine(std::string("C:\\") + word + "\\u.bat", {}).has_value()) << word;
    }
    EXPECT_FALSE(platform::batchCommandLine("", {}).has_value());
    EXPECT_FALSE(platform::batchCommandLine("C:\\tools\\", {}).has_value());
}

} // namespace
