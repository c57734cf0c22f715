// tests/e2e/longNameTest.cpp
// Whole runs with a packet name, work path or archiver command that does not fit its text.
#include "tests/e2e/checks.h"
#include "tests/e2e/harness.h"

#include <gtest/gtest.h>

#include <functional>

namespace e2e {
namespace {

// The run directory: its path makes "<dir>/MYBBS-MON.QWK" exactly 255 characters, the most a
// packet name holds, and it holds no ".", so a name without one gets ".qwk".
fs::path runDirectory(const Scratch& scratch)
{
    const std::string root = fs::canonical(scratch.root).string();
    const std::size_t wanted = 255 - std::string("/MYBBS-MON.QWK").size();
    return root + hostSeparator + std::string(wanted - root.size() - 1, 'd');
}

// The longest work path: with "!!!work.new", a "\\" and an 8.3 name, 255 characters.
const std::string longestWork(230, 'w');

void packet(const fs::path& path, const std::string& seed)
{
    makePacket(path, {"--messages", "3", "--blocks", "2", "--conferences", "2", "--seed", seed});
}

// The members are functions because the table is built once, while the run directory exists only
// after each case has made its own Scratch.
struct LongNameCase {
    const char* what;
    // The parameters, given the run directory as the host writes it.
    std::function<std::vector<std::string>(const std::string&)> params;
    std::function<std::string(const std::string&)> config;   // zorvak.cfg's lines; empty: none
    // Often not the parameter itself: a -d path is named without its "-d", and a source without
    // its added ".qwk".
    std::function<std::string(const std::string&)> named;    // the name the message gives
};

// A cut name is another file (the source rewritten, another packet merged) or another folder: so
// each stops with fatal error 9 before anything is extracted.
TEST(LongNameRunTest, NameThatDoesNotFitEndsWithFatalErrorNineBeforeAnythingIsExtracted)
{
    const auto none = [](const std::string&) { return std::string(); };
    const std::vector<LongNameCase> cases = {
        {"the new packet's name, which cut would be the first source",
         [](const std::string& d) {
             return std::vector<std::string>{d + "/MYBBS-MON.QWK.both", d + "/MYBBS-MON.QWK", d + "/MYBBS-TUE.QWK"};
         },
         none, [](const std::string& d) { return d + "/MYBBS-MON.QWK.both"; }},
        {"a source of 259 characters, which cut would be another packet",
         [](const std::string& d) { return std::vector<std::string>{"NEW", "MYBBS-TUE.QWK", d + "/MYBBS-MON.QWK.OLD"}; },
         none, [](const std::string& d) { return d + "/MYBBS-MON.QWK.OLD"; }},
        {"a source that does not fit once .qwk is added",
         [](const std::string& d) { return std::vector<std::string>{"NEW", d + "/MYBBS-MONDAY"}; }, none,
         [](const std::string& d) { return d + "/MYBBS-MONDAY"; }},
        {"a wildcard match, named as it expands",
         [](const std::string&) { return std::vector<std::string>{"NEW", "MYBBS-TUE.QWK", "WED*"}; }, none,
         [](const std::string& d) { return d + hostSeparator + "WEDNESDAY-MAIL.QWK"; }},
        {"a -d path of 231 characters",
         [](const std::string&) { return std::vector<std::string>{"-d" + longestWork + "x", "NEW", "MYBBS-MON.QWK"}; },
         none, [](const std::string&) { return longestWork + "x"; }},
        {"a -d path of 232 characters ending in /",
         [](const std::string&) { return std::vector<std::string>{"-d" + longestWork + "x/", "NEW", "MYBBS-MON.QWK"}; },
         none, [](const std::string&) { return longestWork + "x/"; }},
        {"a configured work path whose work directory names do not fit",
         [](const std::string&) { return std::vector<std::string>{"NEW", "MYBBS-MON.QWK"}; },
         [](const std::string& d) { return "workpath = " + d + "/Work\r\n"; },
         [](const std::string& d) { return d + "/Work"; }},
        {"a configured work path of more than 255 characters",
         [](const std::string&) { return std::vector<std::string>{"NEW", "MYBBS-MON.QWK"}; },
         [](const std::string& d) { return "workpath=" + d + "/Work/Of/Zorvak/\r\n"; },
         [](const std::string& d) { return d + "/Work/Of/Zorvak/"; }},
        {"a configured command of more than 255 characters",
         [](const std::string&) { return std::vector<std::string>{"NEW", "MYBBS-MON.QWK"}; },
         [](const std::string& d) { return "decompress=" + d + "/Tools/PKUNZIP.EXE -o\r\n"; },
         [](const std::string& d) { return d + "/Tools/PKUNZIP.EXE -o"; }},
    };
    for (const LongNameCase& c : cases) {
        SCOPED_TRACE(c.what);
        Scratch scratch;
        const fs::path dir = runDirectory(scratch);
        const std::string d = dir.string();
        fs::create_directory(dir);
        ASSERT_EQ((dir / "MYBBS-MON.QWK").string().size(), 255u);
        packet(dir / "MYBBS-MON.QWK", "1");
        packet(dir / "MYBBS-TUE.QWK", "2");
        packet(dir / "MYBBS-MON.QWK.OLD", "3");
        packet(dir / "WEDNESDAY-MAIL.QWK", "4");
        if (const std::string config = c.config(d); !config.empty())
            writeFile(dir / "zorvak.cfg", config);
        const std::vector<std::string> before = listDirectory(dir);
        std::map<std::string, std::string> bytes;
        for (const std::string& name : before)
            bytes[name] = readFile(dir / name);

        const RunResult result = runZorvak(c.params(d), dir);

        EXPECT_EQ(consoleOf(result), (Console{banner, fatalLine("Error: name too long, " + c.named(d) + ".")})) << result.err;
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_EQ(consoleOf(result).err, result.err);   // no archiver ran
        EXPECT_EQ(listDirectory(dir), before);   // no work directory, no new packet
        EXPECT_EQ(listDirectory(scratch.root), std::vector<std::string>{dir.filename().string()});
        for (const auto& [name, data] : bytes)
            EXPECT_TRUE(readFile(dir / name) == data) << name << " was changed";
    }
}

// The longest names merge: a source of 255 characters, the new packet of 248 (its set-aside
// name, 7 more, fits as well) and the longest work path, with or without its final "/".
TEST(LongNameRunTest, TheLongestNamesMerge)
{
#ifdef _WIN32
    GTEST_SKIP() << "Windows' file calls hold paths of at most 259 characters (MAX_PATH) without the \\\\?\\ prefix, fewer than these runs make";
#endif
    const struct {
        const char* what;
        std::vector<std::string> options;
    } cases[] = {
        {"the work path in the run directory", {}},
        {"a work path of 230 characters", {"-d" + longestWork}},
        {"a work path of 231 characters ending in /", {"-d" + longestWork + "/"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Scratch scratch;
        const fs::path dir = runDirectory(scratch);
        fs::create_directory(dir);
        fs::create_directory(dir / longestWork);
        packet(dir / "MYBBS-MON.QWK", "1");
        packet(dir / "MYBBS-TUE.QWK", "2");
        const std::string newPacket = (dir / "NE.QWK").string();
        ASSERT_EQ(newPacket.size(), 248u);
        writeFile(newPacket, "an earlier packet, set aside and replaced");
        std::vector<std::string> params = c.options;
        for (const std::string& name : {newPacket, (dir / "MYBBS-MON.QWK").string(), std::string("MYBBS-TUE")})
            params.push_back(name);

        const RunResult result = runZorvak(params, dir);

        // The summary names the new packet in full, past any console text.
        EXPECT_EQ(result.out, banner + indexLine + summaryLine(newPacket, letterCount(zipEntries(newPacket)), 2))
            << result.err;
        EXPECT_EQ(result.exitCode, 0);
        EXPECT_EQ(listDirectory(dir), (std::vector<std::string>{"MYBBS-MON.QWK", "MYBBS-TUE.QWK", "NE.QWK", longestWork}));
        EXPECT_EQ(listDirectory(dir / longestWork), std::vector<std::string>{});
        EXPECT_TRUE(sameBytes(zipEntry(newPacket, "MESSAGES.DAT"),
                              mergedMessages({zipEntry(dir / "MYBBS-MON.QWK", "MESSAGES.DAT"),
                                              zipEntry(dir / "MYBBS-TUE.QWK", "MESSAGES.DAT")})));
    }
}

} // namespace
} // namespace e2e
