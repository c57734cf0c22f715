// tests/e2e/mergeTest.cpp
// Whole runs that make the new packet: one to three sources, patterns, names with blanks, empty and
// very large packets.
#include "tests/e2e/checks.h"
#include "tests/e2e/harness.h"

#include <gtest/gtest.h>

namespace e2e {
namespace {

struct SamplePacket {
    const char* name;
    std::vector<std::string> options;
};

// Small packets of different shapes: spread sizes, conferences above 255, personal messages.
const SamplePacket alpha{"ALPHA.QWK", {"--messages", "9", "--blocks", "3", "--spread", "--conferences", "4",
                                       "--personal-share", "30", "--seed", "11", "--board", "ALPHA"}};
const SamplePacket beta{"BETA.QWK", {"--messages", "6", "--blocks", "2", "--conferences", "3", "--seed", "12",
                                     "--board", "BETA"}};
const SamplePacket gamma{"GAMMA.QWK", {"--messages", "14", "--blocks", "4", "--spread", "--conferences", "10",
                                       "--personal-share", "50", "--seed", "13", "--board", "GAMMA"}};
const SamplePacket headerOnly{"EMPTY.QWK", {"--messages", "0", "--board", "EMPTY"}};

fs::path generate(const Scratch& scratch, const SamplePacket& packet)
{
    const fs::path path = scratch / packet.name;
    makePacket(path, packet.options);
    return path;
}

struct MergeCase {
    const char* what;
    std::vector<SamplePacket> sources;
    std::string personal;
};

TEST(MergeRunTest, SourcesAreAppendedInOrderBehindTheFirstHeader)
{
    const std::vector<MergeCase> cases = {
        {"one source", {alpha}, ""},
        {"two sources", {alpha, beta}, ""},
        {"three sources, personal name", {alpha, beta, gamma}, "Demo User"},
        {"header-only first source", {headerOnly, alpha}, ""},
        {"header-only middle source", {alpha, headerOnly, beta}, "demo user"},
        {"header-only last source", {alpha, headerOnly}, ""},
    };
    for (const MergeCase& c : cases) {
        SCOPED_TRACE(c.what);
        Scratch scratch;
        std::vector<std::string> params = {"NEW"};
        std::vector<fs::path> sources;
        for (const SamplePacket& packet : c.sources) {
            sources.push_back(generate(scratch, packet));
            params.push_back(packet.name);
        }
        expectMerge(scratch, params, sources, personalName(c.personal));
    }
}

TEST(MergeRunTest, IndexesCoverSeveralConferencesAndPersonalMessages)
{
    Scratch scratch;
    const std::vector<fs::path> sources = {generate(scratch, alpha), generate(scratch, beta), generate(scratch, gamma)};
    const std::string merged =
        expectMerge(scratch, {"NEW", "ALPHA.QWK", "BETA.QWK", "GAMMA.QWK"}, sources, personalName("Demo User"));
    // The packets are built to reach these files; without them the check above proves less.
    const auto indexes = expectedIndexes(merged, "Demo User");
    for (const char* name : {"000.NDX", "001.NDX", "300.NDX", "1000.NDX", "10000.NDX", "65535.NDX", "PERSONAL.NDX"})
        EXPECT_EQ(indexes.count(name), 1u) << name;
}

TEST(MergeRunTest, PatternTakesItsMatchesInNameOrderIgnoringCase)
{
    Scratch scratch;
    // In byte order MYBBS3.QWK would come first and give the new packet its header.
    const std::vector<fs::path> matches = {scratch / "mybbs1.qwk", scratch / "mybbs2.qwk", scratch / "MYBBS3.QWK"};
    makePacket(matches[0], alpha.options);
    makePacket(matches[1], beta.options);
    makePacket(matches[2], gamma.options);
    makePacket(scratch / "OTHER.QWK", beta.options);
    makePacket(scratch / "MYBBS9.ZIP", beta.options);
    MergeOptions options;
    options.newPacket = "ALL.qwk";
    expectMerge(scratch, {"ALL", "MYBBS*"}, matches, options);
}

// A packet made from a pattern matches that pattern at the next run; the run must not take it.
TEST(MergeRunTest, PatternPassesOverTheNewPacketItself)
{
    Scratch scratch;
    const std::vector<fs::path> matches = {scratch / "MYBBS1.QWK", scratch / "MYBBS2.QWK"};
    makePacket(matches[0], alpha.options);
    makePacket(matches[1], beta.options);
    struct Run {
        const char* what;
        std::vector<std::string> params;
        std::string newPacket;
    };
    const Run runs[] = {
        {"first run", {"MYBBSALL", "MYBBS*"}, "MYBBSALL.qwk"},
        {"second run", {"MYBBSALL", "MYBBS*"}, "MYBBSALL.qwk"},
        {"third run", {"MYBBSALL", "MYBBS*"}, "MYBBSALL.qwk"},
        // The old packet is replaced, and the new one has the name as typed.
        {"the new packet named in another case", {"mybbsall.QWK", "MYBBS*"}, "mybbsall.QWK"},
        {"the new packet named through a folder", {"../" + scratch.root.filename().string() + "/MYBBSALL.QWK", "MYBBS*"},
         "MYBBSALL.QWK"},
    };
    for (const Run& r : runs) {
        SCOPED_TRACE(r.what);
        MergeOptions options;
        options.newPacket = r.newPacket;
        expectMerge(scratch, r.params, matches, options);
        EXPECT_EQ(listDirectory(scratch.root), (std::vector<std::string>{"MYBBS1.QWK", "MYBBS2.QWK", r.newPacket}));
    }
}

TEST(MergeRunTest, NewPacketNameWithDotGetsNoExtension)
{
    Scratch scratch;
    const std::vector<fs::path> sources = {generate(scratch, alpha), generate(scratch, beta)};
    MergeOptions options;
    options.newPacket = "BOTH.PKT";
    expectMerge(scratch, {"BOTH.PKT", "ALPHA", "BETA"}, sources, options);
}

// Every name reaches the archivers as one word: blanks in the packets' names, in the folders, in
// the work path and in a configured program; a word without blanks reaches them as it stands.
TEST(MergeRunTest, NamesWithBlanksReachTheArchiversWhole)
{
    struct Case {
        const char* what;
        std::vector<std::string> folders; // made first, under the scratch directory
        std::vector<std::string> params;
        std::vector<std::string> sources; // made by makepacket, in merge order
        std::string newPacket;
        std::string config;
        bool archiversInFolder; // the archivers only in "my tools", PATH an empty folder
        std::vector<std::string> after;
    };
    const Case cases[] = {
        {"sources and the new packet", {"sub dir"}, {"Both Boards", "My BBS.QWK", "sub dir/Other BBS.QWK"},
         {"My BBS.QWK", "sub dir/Other BBS.QWK"}, "Both Boards.qwk", "", false,
         {"Both Boards.qwk", "My BBS.QWK", "sub dir"}},
        {"a pattern in a folder with a blank", {"sub dir"}, {"NEW", "sub dir\\*"},
         {"sub dir/A.QWK", "sub dir/B.QWK"}, "NEW.qwk", "", false, {"NEW.qwk", "sub dir"}},
        {"the -d work path", {"work dir"}, {"-dwork dir", "NEW", "A.QWK", "B.QWK"}, {"A.QWK", "B.QWK"}, "NEW.qwk", "",
         false, {"A.QWK", "B.QWK", "NEW.qwk", "work dir"}},
        {"the configured work path", {"work dir"}, {"NEW", "A.QWK", "B.QWK"}, {"A.QWK", "B.QWK"}, "NEW.qwk",
         "workpath = work dir\r\n", false, {"A.QWK", "B.QWK", "NEW.qwk", "work dir", "zorvak.cfg"}},
        {"configured program paths", {"my tools", "empty"}, {"NEW", "A.QWK", "B.QWK"}, {"A.QWK", "B.QWK"}, "NEW.qwk",
         "compress = \"my tools/pkzip.exe\" -m\r\ndecompress = \"my tools/pkunzip.exe\" -o\r\n", true,
         {"A.QWK", "B.QWK", "NEW.qwk", "empty", "my tools", "zorvak.cfg"}},
        {"a double quote in a name without blanks", {}, {"NEW", "My\"BBS.QWK", "B.QWK"}, {"My\"BBS.QWK", "B.QWK"},
         "NEW.qwk", "", false, {"B.QWK", "My\"BBS.QWK", "NEW.qwk"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
#ifdef _WIN32
        if (std::string(c.what).find("double quote") != std::string::npos)
            continue; // Windows names cannot hold a double quote
#endif
        Scratch scratch;
        for (const std::string& folder : c.folders)
            fs::create_directories(scratch / folder);
        std::vector<fs::path> sources;
        for (std::size_t i = 0; i < c.sources.size(); ++i) {
            sources.push_back(scratch / c.sources[i]);
            makePacket(sources.back(), (i == 0 ? alpha : beta).options);
        }
        MergeOptions options;
        options.newPacket = c.newPacket;
        options.config = c.config;
        if (c.archiversInFolder) {
            for (const char* archiver : {"pkunzip.exe", "pkzip.exe"}) {
#ifdef _WIN32
                fs::copy_file(binDir() / archiver, scratch / "my tools" / archiver);
#else
                fs::create_symlink(binDir() / archiver, scratch / "my tools" / archiver);
#endif
            }
            options.path = (scratch / "empty").string();
        }
        expectMerge(scratch, c.params, sources, options);
        EXPECT_EQ(listDirectory(scratch.root), c.after);
        if (fs::exists(scratch / "work dir")) {
            EXPECT_EQ(listDirectory(scratch / "work dir"), std::vector<std::string>{});
        }
    }
}

// Counts of blocks went through 16 bits in places; the later packet must still arrive whole, and
// the packet behind it must follow its last block.
TEST(MergeRunTest, LaterPacketOfMoreThan65535BlocksIsAppendedWhole)
{
    Scratch scratch;
    const fs::path huge = scratch / "HUGE.QWK";
    makePacket(huge, {"--messages", "1000", "--blocks", "70", "--spread", "--conferences", "5", "--seed", "7"});
    const std::vector<fs::path> sources = {generate(scratch, alpha), huge, generate(scratch, beta)};
    ASSERT_GT(walkedBlocks(zipEntry(huge, "MESSAGES.DAT")), 65535);
    expectMerge(scratch, {"NEW", "ALPHA.QWK", "HUGE.QWK", "BETA.QWK"}, sources);
}

} // namespace
} // namespace e2e
