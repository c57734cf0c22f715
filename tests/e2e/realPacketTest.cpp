// tests/e2e/realPacketTest.cpp
// Whole runs over real packets from other systems, read from the shared folder beside the project.
#include "tests/e2e/checks.h"
#include "tests/e2e/harness.h"
#include "tests/referenceExtras.h"
#include "tests/referenceNumber.h"

#include <gtest/gtest.h>

#include <set>

namespace e2e {
namespace {

// The path climbs out of sourceDir() with "..", so the packets lie outside the project tree.
// Existence is not checked here. The tests check it and skip, so a checkout without the shared
// folder does not fail.
fs::path realPacket(const std::string& relative)
{
    return sourceDir() / ".." / "shared" / "real-packets" / relative;
}

struct RealCase {
    const char* what;
    std::vector<std::string> packets; // relative to the real-packets folder, in merge order
    // Each case needs a name that some message is addressed to, because the test ends by requiring
    // a PERSONAL.NDX.
    std::string personal;
};

TEST(RealPacketRunTest, MergesOfRealPacketsGiveTheirBlocksAndRebuiltIndexes)
{
    const std::vector<RealCase> cases = {
        // Left- and right-justified block counts, NUL-padded text, conferences 0 and 1, a personal
        // message addressed in mixed case, and MULTICNF's own 001.NDX, which is wrong.
        {"three small packets", {"qwknet-demo1/DEMO1.QWK", "qwknet-multicnf/MULTICNF.QWK",
                                 "vision3-personal/VISION3.QWK"}, "DEMO USER"},
        // 16,433 blocks in 33 chunks, twice (the second time all duplicates) behind a small first
        // packet; 4-digit conference names.
        {"a large packet appended twice", {"vision3-personal/VISION3.QWK", "synchronet-hispamsx/HISPAMSX.qwk",
                                           "synchronet-hispamsx/HISPAMSX.qwk"}, "TestUser"},
    };
    for (const RealCase& c : cases) {
        SCOPED_TRACE(c.what);
        Scratch scratch;
        // "NEW" names the new packet. After it, params and sources grow together in merge order,
        // one as typed names and one as full paths.
        std::vector<std::string> params = {"NEW"};
        std::vector<fs::path> sources;
        for (const std::string& relative : c.packets) {
            const fs::path original = realPacket(relative);
            // GTEST_SKIP returns from the whole test, so one missing packet also drops the cases
            // after it.
            if (!fs::exists(original))
                GTEST_SKIP() << original << " is not there";
            const fs::path copy = scratch / original.filename();
            // A packet listed twice maps to the same copy, and fs::copy_file throws when its
            // target exists. The file is therefore copied once but still entered twice in sources
            // and params.
            if (!fs::exists(copy))
                fs::copy_file(original, copy);
            sources.push_back(copy);
            params.push_back(copy.filename().string());
        }
        const std::string merged = expectMerge(scratch, params, sources, personalName(c.personal));
        // This guards the case rather than the program: if the name matched no message, the run
        // would be checked without a personal index.
        EXPECT_EQ(expectedIndexes(merged, c.personal).count("PERSONAL.NDX"), 1u);
    }
}

// The real packets named, copied into the scratch directory; false when one is not there.
bool copyReal(const Scratch& scratch, const std::vector<std::string>& packets, std::vector<std::string>& params,
              std::vector<fs::path>& sources)
{
    // params starts afresh but sources is only appended to, so callers pass an empty vector.
    params = {"NEW"};
    for (const std::string& relative : packets) {
        const fs::path original = realPacket(relative);
        // GTEST_SKIP leaves only the function it stands in, so the caller has to skip when this
        // returns false. Packets before the missing one are already copied and listed by then.
        if (!fs::exists(original))
            return false;
        const fs::path copy = scratch / original.filename();
        if (!fs::exists(copy))
            fs::copy_file(original, copy);
        sources.push_back(copy);
        params.push_back(copy.filename().string());
    }
    return true;
}

const std::string hispamsx = "synchronet-hispamsx/HISPAMSX.qwk";
const std::string testbbs = "vision3-testbbs/TESTBBS.QWK";
const std::string vision3 = "vision3-personal/VISION3.QWK";

// Each NDX file's records without byte 4, which the board leaves 0.
std::map<std::string, std::string> blockNumbers(const std::map<std::string, std::string>& files)
{
    std::map<std::string, std::string> numbers;
    for (const auto& [name, data] : files) {
        // The length test comes first because size() - 4 is unsigned and would wrap around for a
        // shorter name.
        if (name.size() < 4 || name.substr(name.size() - 4) != ".NDX")
            continue;
        // Records are 5 bytes long, and an incomplete one at the end is dropped: 12 bytes give
        // bytes 0-3 and 5-8, and the last two are ignored. An index without a whole record gets no
        // entry in the result, so it compares equal to an absent one.
        for (std::size_t at = 0; at + 5 <= data.size(); at += 5)
            numbers[name] += data.substr(at, 4);
    }
    return numbers;
}

// PERSONAL.NDX counts too, so a message indexed there as well would be counted twice. The tests
// that call this pass no personal name.
std::size_t recordCount(const std::map<std::string, std::string>& files)
{
    std::size_t records = 0;
    for (const auto& [name, data] : files)
        if (name.size() > 4 && name.substr(name.size() - 4) == ".NDX")
            records += data.size() / 5;
    return records;
}

TEST(RealPacketRunTest, OneSynchronetPacketIndexesWhatTheBoardIndexed)
{
    Scratch scratch;
    std::vector<std::string> params;
    std::vector<fs::path> sources;
    if (!copyReal(scratch, {hispamsx}, params, sources))
        GTEST_SKIP() << "the real packets are not there";
    expectMerge(scratch, params, sources);

    // The votes and polls of VOTING.DAT get no record, as the board's own files have none.
    const std::map<std::string, std::string> made = zipEntries(scratch / "NEW.qwk");
    // Comparing the maps checks the names of the index files as well as their records, so an index
    // missing on either side fails.
    EXPECT_EQ(blockNumbers(made), blockNumbers(zipEntries(sources[0])));
    // The fixed count keeps the comparison above from passing with both sides empty.
    EXPECT_EQ(recordCount(made), 1880u);
    const PacketEntries source = packetEntries(sources[0]);
    // With a single source these files must come through byte for byte. A missing one makes at()
    // throw, which fails the test, and EXPECT_TRUE keeps the raw bytes out of the failure output.
    for (const char* name : {"CONTROL.DAT", "DOOR.ID", "TOREADER.EXT", "NEWFILES.DAT", "HEADERS.DAT", "VOTING.DAT"})
        EXPECT_TRUE(made.at(name) == source.at(name)) << name << " differs from the board's";
}

TEST(RealPacketRunTest, SynchronetPacketTwiceKeepsEveryHeaderSectionOnItsMessage)
{
    Scratch scratch;
    std::vector<std::string> params;
    std::vector<fs::path> sources;
    if (!copyReal(scratch, {hispamsx, hispamsx}, params, sources))
        GTEST_SKIP() << "the real packets are not there";
    params.insert(params.begin(), "--keep-duplicates");
    const std::string merged = expectMerge(scratch, params, sources);

    const std::map<std::string, std::string> made = zipEntries(scratch / "NEW.qwk");
    EXPECT_EQ(recordCount(made), 3760u);
    // Every section's key is the offset of a header whose 25-character subject begins the
    // section's Subject line, and the keys ascend.
    const std::string& headers = made.at("HEADERS.DAT");
    std::size_t sections = 0;
    std::size_t subjects = 0;
    std::uint64_t key = 0;
    for (std::size_t at = 0; at < headers.size();) {
        const std::size_t end = headers.find('\n', at);
        const std::string line = headers.substr(at, end - at);
        at = end + 1;
        if (line.size() > 2 && line.front() == '[' && line.back() == ']' &&
            line.find_first_not_of("0123456789abcdef", 1) == line.size() - 1) {
            const std::uint64_t previous = key;
            key = std::stoull(line.substr(1, line.size() - 2), nullptr, 16);
            // Ascending: the second copy's sections moved on with its messages.
            EXPECT_GT(key, previous);
            ++sections;
        } else if (line.rfind("Subject: ", 0) == 0) {
            std::string field = merged.substr(key + 71, 25);
            field.erase(field.find_last_not_of(' ') + 1);
            EXPECT_EQ(line.compare(9, field.size(), field), 0) << "section " << std::hex << key;
            ++subjects;
        }
    }
    EXPECT_EQ(subjects, sections);
    EXPECT_EQ(sections, 3760u);
}

TEST(RealPacketRunTest, PacketsOfThreeBoardsListEveryConferenceThatHoldsLetters)
{
    Scratch scratch;
    std::vector<std::string> params;
    std::vector<fs::path> sources;
    if (!copyReal(scratch, {hispamsx, testbbs, vision3}, params, sources))
        GTEST_SKIP() << "the real packets are not there";
    expectMerge(scratch, params, sources);
    EXPECT_EQ(boardsNote(sources),
              eol + lines({"Note: packets from different boards (HISPAMSX, TESTBBS, VISION3); their conferences are kept apart."}));

    const std::map<std::string, std::string> made = zipEntries(scratch / "NEW.qwk");
    const auto list = reference::conferenceList(made.at("CONTROL.DAT"));
    ASSERT_TRUE(list.has_value());
    std::set<std::string> listed;
    for (const auto& [number, name] : *list) {
        std::string file = std::to_string(number);
        file.insert(0, file.size() < 3 ? 3 - file.size() : 0, '0');
        listed.insert(file + ".NDX");
    }
    std::size_t conferences = 0;
    for (const auto& [name, data] : made)
        if (name.size() > 4 && name.substr(name.size() - 4) == ".NDX" && name != "PERSONAL.NDX") {
            EXPECT_EQ(listed.count(name), 1u) << name << " is not listed";
            ++conferences;
        }
    // 2001 and 14 of 4001-4017 that hold letters, TESTBBS's 1 and ViSiON/3's 1 (now 4) apart.
    EXPECT_EQ(conferences, 17u);
}

TEST(RealPacketRunTest, OneViSiONPacketKeepsItsControlFileAndDoorId)
{
    Scratch scratch;
    std::vector<std::string> params;
    std::vector<fs::path> sources;
    if (!copyReal(scratch, {vision3}, params, sources))
        GTEST_SKIP() << "the real packets are not there";
    expectMerge(scratch, params, sources);
    const std::map<std::string, std::string> made = zipEntries(scratch / "NEW.qwk");
    EXPECT_EQ(made.at("CONTROL.DAT"), zipEntry(sources[0], "CONTROL.DAT"));
    EXPECT_EQ(made.at("DOOR.ID"), zipEntry(sources[0], "DOOR.ID"));
    // No zorvak.cfg: the letters for "testuser", whom CONTROL.DAT names, as the board listed them.
    EXPECT_EQ(made.at("PERSONAL.NDX"), zipEntry(sources[0], "PERSONAL.NDX"));
}

// Both boards know the user under other names; each packet's letters are for its own.
TEST(RealPacketRunTest, EachPacketsLettersAreForTheUserItNames)
{
    Scratch scratch;
    std::vector<std::string> params;
    std::vector<fs::path> sources;
    if (!copyReal(scratch, {testbbs, vision3}, params, sources))
        GTEST_SKIP() << "the real packets are not there";
    expectMerge(scratch, params, sources);
    const std::map<std::string, std::string> made = zipEntries(scratch / "NEW.qwk");
    // VISION3's letter to "TestUser" at its block 1 lands behind TESTBBS's 2 blocks; TESTBBS's
    // letter is to "All", not to "felonius".
    EXPECT_EQ(zipEntry(sources[1], "PERSONAL.NDX"), reference::msbin(2) + '\x01');
    // (Its conference gets another number: two boards are kept apart.)
    EXPECT_EQ(made.at("PERSONAL.NDX").substr(0, 4), reference::msbin(4));
}

std::string messagesOf(const fs::path& packet)
{
    return zipEntry(packet, "MESSAGES.DAT");
}

// The packet a second download of the same board gives: the last `repeated` messages of `first`
// again, with other status bytes and logical numbers, then `fresh` messages of its own (the
// first ones of `first` with a changed text byte). Its HEADERS.DAT and VOTING.DAT sections go
// along with their messages; its other files are the first's.
void secondDownload(const fs::path& first, const fs::path& second, std::size_t repeated, std::size_t fresh)
{
    PacketEntries entries = packetEntries(first);
    const std::string& messages = entries.at("MESSAGES.DAT");
    std::vector<std::pair<std::size_t, std::size_t>> walked;   // block, count
    for (std::size_t block = 1; block <= static_cast<std::size_t>(walkedBlocks(messages));) {
        const std::size_t count = static_cast<std::size_t>(headerBlockCount(messages, block));
        walked.push_back({block, count});
        block += count;
    }
    ASSERT_GE(walked.size(), repeated + fresh);
    std::vector<std::pair<std::size_t, std::size_t>> taken(walked.end() - static_cast<std::ptrdiff_t>(repeated), walked.end());
    std::string made = messages.substr(0, 128);
    std::map<std::uint64_t, std::uint64_t> moved;   // first's offset -> second's
    std::size_t logical = 1;
    const auto add = [&](std::size_t block, std::size_t count, bool changeText) {
        std::string bytes = messages.substr(block * 128, count * 128);
        bytes[0] = bytes[0] == ' ' ? '-' : ' ';
        bytes[125] = static_cast<char>(logical & 0xFF);
        bytes[126] = static_cast<char>(logical >> 8);
        ++logical;
        if (changeText && count > 1)
            bytes[128] = static_cast<char>(bytes[128] ^ 0x01);
        else if (changeText)
            bytes[71] = static_cast<char>(bytes[71] ^ 0x01);   // the subject
        moved[block * 128] = made.size();
        made += bytes;
    };
    for (const auto& [block, count] : taken)
        add(block, count, false);
    for (std::size_t i = 0; i < fresh; ++i)
        add(walked[i].first, walked[i].second, true);
    // Sections in the second packet's order of messages.
    for (const char* name : {"HEADERS.DAT", "VOTING.DAT"}) {
        const std::string& file = entries.at(name);
        std::map<std::uint64_t, std::string> sections;
        std::string preamble;
        std::uint64_t key = 0;
        bool inSection = false;
        for (std::size_t at = 0; at < file.size();) {
            const std::size_t end = file.find('\n', at);
            const std::string line = file.substr(at, end - at + 1);
            at = end + 1;
            if (line.size() > 2 && line[0] == '[' && line.find(':') == std::string::npos) {
                key = std::stoull(line.substr(1), nullptr, 16);
                inSection = true;
                sections[key] = "";
                continue;
            }
            if (inSection)
                sections[key] += line;
            else
                preamble += line;
        }
        std::map<std::uint64_t, std::string> placed;
        for (const auto& [from, to] : moved)
            if (sections.count(from))
                placed[to] = sections[from];
        std::string out = preamble;
        for (const auto& [to, body] : placed) {
            char hex[32];
            std::snprintf(hex, sizeof hex, "[%llx]\n", static_cast<unsigned long long>(to));
            out += hex + body;
        }
        entries[name] = out;
    }
    entries["MESSAGES.DAT"] = made;
    for (auto it = entries.begin(); it != entries.end();)
        it = it->first.find(".NDX") != std::string::npos ? entries.erase(it) : std::next(it);
    writeZip(second, entries);
}

TEST(RealPacketRunTest, ADownloadTwiceGivesWhatItGivesOnce)
{
    Scratch scratch;
    std::vector<std::string> params;
    std::vector<fs::path> sources;
    if (!copyReal(scratch, {hispamsx}, params, sources))
        GTEST_SKIP() << "the real packets are not there";
    const fs::path once = scratch / "ONCE";
    fs::create_directory(once);
    fs::copy_file(sources[0], once / "HISPAMSX.qwk");
    ASSERT_EQ(runZorvak({"NEW", "HISPAMSX.qwk"}, once).exitCode, 0);

    // The same file twice, as a repeated download or a pattern that matches it twice gives it.
    expectMerge(scratch, {"NEW", "HISPAMSX.qwk", "HISPAMSX.qwk"}, {sources[0], sources[0]});
    const std::map<std::string, std::string> alone = zipEntries(once / "NEW.qwk");
    const std::map<std::string, std::string> twice = zipEntries(scratch / "NEW.qwk");
    EXPECT_EQ(twice.size(), alone.size());
    for (const auto& [name, data] : alone)
        EXPECT_TRUE(twice.count(name) == 1 && sameBytes(twice.at(name), data)) << name;
    EXPECT_EQ(letterCount(twice), 1880u);
    EXPECT_EQ(blockNumbers(twice), blockNumbers(zipEntries(sources[0])));
    const PacketEntries board = packetEntries(sources[0]);
    for (const char* name : {"MESSAGES.DAT", "HEADERS.DAT", "VOTING.DAT"})
        EXPECT_TRUE(sameBytes(twice.at(name), board.at(name))) << name << " is not the board's";
}

TEST(RealPacketRunTest, ASecondDownloadThatOverlapsAddsOnlyItsNewMessages)
{
    Scratch scratch;
    std::vector<std::string> params;
    std::vector<fs::path> sources;
    if (!copyReal(scratch, {hispamsx}, params, sources))
        GTEST_SKIP() << "the real packets are not there";
    secondDownload(sources[0], scratch / "HISPAMS2.qwk", 500, 100);
    sources.push_back(scratch / "HISPAMS2.qwk");

    const std::string merged = expectMerge(scratch, {"NEW", "HISPAMSX.qwk", "HISPAMS2.qwk"}, sources);
    // The union: the first packet whole, then the 100 new messages alone, behind the 500 repeated.
    const std::string first = messagesOf(sources[0]);
    const std::string second = messagesOf(sources[1]);
    const std::vector<PacketEntries> entries = {packetEntries(sources[0]), packetEntries(sources[1])};
    EXPECT_EQ(planMerge({first, second}, boardIdsOf(entries)).duplicates, 500u);
    std::size_t repeated = 128;
    for (std::size_t n = 0; n < 500; ++n)
        repeated += static_cast<std::size_t>(headerBlockCount(second, repeated / 128)) * 128;
    EXPECT_TRUE(sameBytes(merged, first + second.substr(repeated)));

    // --keep-duplicates: today's merge, every message of both.
    Scratch plain;
    for (const fs::path& source : sources)
        fs::copy_file(source, plain / source.filename());
    expectMerge(plain, {"--keep-duplicates", "NEW", "HISPAMSX.qwk", "HISPAMS2.qwk"},
                {plain / "HISPAMSX.qwk", plain / "HISPAMS2.qwk"});
}

TEST(RealPacketRunTest, HeadersOfOnlySomeSourcesAreLeftOut)
{
    Scratch scratch;
    std::vector<std::string> params;
    std::vector<fs::path> sources;
    if (!copyReal(scratch, {testbbs, vision3}, params, sources))
        GTEST_SKIP() << "the real packets are not there";
    expectMerge(scratch, params, sources);
    // The entry must be absent altogether; one that was present but empty would count as 1.
    EXPECT_EQ(zipEntries(scratch / "NEW.qwk").count("HEADERS.DAT"), 0u);
}

} // namespace
} // namespace e2e
