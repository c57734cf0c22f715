// tests/e2e/mergeTest.cpp
// Whole runs that make the new packet: one to three sources, patterns, empty and very large packets.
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

// copyBlocks takes at most 65,535 blocks a call; the later packet must still arrive whole, and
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
