// tests/e2e/badPacketTest.cpp
// Whole runs on damaged or odd source packets: which fatal error each gives, or how it merges.
#include "tests/e2e/checks.h"
#include "tests/e2e/harness.h"
#include "tests/zipBytes.h"

#include <gtest/gtest.h>

#include <functional>

namespace e2e {
namespace {

// Four messages of three blocks each: headers at blocks 1, 4, 7 and 10, 13 blocks in the file.
void goodPacket(const fs::path& path, const std::string& seed)
{
    makePacket(path, {"--messages", "4", "--blocks", "3", "--conferences", "2", "--seed", seed});
}

using Entries = std::map<std::string, std::string>;

// A good packet changed entry by entry.
void changedPacket(const fs::path& path, const std::string& seed, const std::function<void(Entries&)>& change)
{
    goodPacket(path, seed);
    Entries entries = zipEntries(path);
    change(entries);
    writeZip(path, entries);
}

// Flips one bit of the CRC that the central directory and the local header give for `name`,
// so that both agree and only the data betrays the damage.
void damageCrc(const fs::path& archive, const std::string& name)
{
    std::string bytes = readFile(archive);
    const bool found = zipbytes::forEachRecord(bytes, name, [&](std::size_t central, std::size_t local) {
        bytes[central + 16] = static_cast<char>(bytes[central + 16] ^ 1);
        bytes[local + 14] = static_cast<char>(bytes[local + 14] ^ 1);
    });
    ASSERT_TRUE(found) << name << " not in " << archive;
    writeFile(archive, bytes);
}

// The end-of-central-directory record alone: a valid zip that holds nothing.
const std::string emptyZip = std::string("PK\x05\x06", 4) + std::string(18, '\0');

struct BadPacket {
    const char* what;
    std::function<void(const fs::path&)> make;
};

// The bad packets that stop a run, in either place, and what each place gives.
struct StoppingCase {
    BadPacket packet;
    bool asFirst;
    std::string message;
};

std::vector<StoppingCase> stoppingCases()
{
    const BadPacket notArchive{"not an archive", [](const fs::path& p) { writeFile(p, "QWK packet\r\n"); }};
    const BadPacket zeroBytes{"a file of zero bytes", [](const fs::path& p) { writeFile(p, ""); }};
    const BadPacket empty{"an empty archive", [](const fs::path& p) { writeFile(p, emptyZip); }};
    const BadPacket truncated{"a truncated archive", [](const fs::path& p) {
                                  goodPacket(p, "3");
                                  const std::string bytes = readFile(p);
                                  writeFile(p, bytes.substr(0, bytes.size() / 2));
                              }};
    const BadPacket noMessages{"no MESSAGES.DAT", [](const fs::path& p) {
                                   changedPacket(p, "3", [](Entries& e) { e.erase("MESSAGES.DAT"); });
                               }};
    // pkunzip.exe passes over directory entries, so nothing named MESSAGES.DAT is there to extract.
    const BadPacket messagesDirectory{"MESSAGES.DAT as a directory entry", [](const fs::path& p) {
                                          changedPacket(p, "3", [](Entries& e) {
                                              e.erase("MESSAGES.DAT");
                                              e["MESSAGES.DAT/"] = "";
                                          });
                                      }};
    // Flattened, both would land on one name: pkunzip.exe keeps the first and fails for the other.
    const BadPacket twoMessages{"MESSAGES.DAT at the top and in a folder", [](const fs::path& p) {
                                    changedPacket(p, "3", [](Entries& e) { e["SUB/MESSAGES.DAT"] = e["MESSAGES.DAT"]; });
                                }};
    const BadPacket messagesCrc{"a CRC mismatch in MESSAGES.DAT", [](const fs::path& p) {
                                    goodPacket(p, "3");
                                    damageCrc(p, "MESSAGES.DAT");
                                }};
    const BadPacket controlCrc{"a CRC mismatch in CONTROL.DAT", [](const fs::path& p) {
                                   goodPacket(p, "3");
                                   damageCrc(p, "CONTROL.DAT");
                               }};
    // Packed by a method the archivers do not read (12 is bzip2's): refused, not taken as stored.
    const BadPacket otherMethod{"MESSAGES.DAT packed by another method", [](const fs::path& p) {
                                    goodPacket(p, "3");
                                    std::string bytes = readFile(p);
                                    ASSERT_TRUE(zipbytes::forEachRecord(bytes, "MESSAGES.DAT",
                                                                        [&](std::size_t central, std::size_t local) {
                                                                            bytes[central + 10] = 12;
                                                                            bytes[local + 8] = 12;
                                                                        }));
                                    writeFile(p, bytes);
                                }};
    // The last header promises three blocks; the file ends 100 bytes into the third.
    const BadPacket cutMessage{"the last message cut inside its last block", [](const fs::path& p) {
                                   changedPacket(p, "3", [](Entries& e) { e["MESSAGES.DAT"].resize(12 * 128 + 100); });
                               }};

    const std::string first = "Error extracting first mail packet, BAD.QWK";
    const std::string control = "Error extracting CONTROL.DAT file from mail packet, BAD.QWK.";
    const std::string messages = "Error extracting message file from mail packet, BAD.QWK.";
    // Later packets without CONTROL.DAT or MESSAGES.DAT, or shorter by whole blocks, are in
    // failureTest.cpp.
    return {
        {notArchive, true, first},
        {notArchive, false, control},
        {zeroBytes, true, first},
        {zeroBytes, false, control},
        {empty, true, first},
        {empty, false, control},
        {truncated, true, first},
        {truncated, false, control},
        {noMessages, true, first},
        {messagesDirectory, true, first},
        {messagesDirectory, false, messages},
        {twoMessages, true, first},
        {twoMessages, false, messages},
        {messagesCrc, true, first},
        {messagesCrc, false, messages},
        {controlCrc, false, control},
        {otherMethod, true, first},
        {otherMethod, false, messages},
        {cutMessage, false, "Error concatenating file BAD.QWK."},
    };
}

TEST(BadPacketRunTest, UnusablePacketsEndInTheFatalErrorOfTheirPlace)
{
    for (const StoppingCase& c : stoppingCases()) {
        SCOPED_TRACE(std::string(c.packet.what) + (c.asFirst ? ", first packet" : ", later packet"));
        Scratch scratch;
        goodPacket(scratch / "GOOD.QWK", "1");
        c.packet.make(scratch / "BAD.QWK");
        const std::string good = readFile(scratch / "GOOD.QWK");
        const std::string bad = readFile(scratch / "BAD.QWK");
        const std::vector<std::string> params = c.asFirst ? std::vector<std::string>{"NEW", "BAD.QWK", "GOOD.QWK"}
                                                          : std::vector<std::string>{"NEW", "GOOD.QWK", "BAD.QWK"};

        const RunResult result = runZorvak(params, scratch.root);

        EXPECT_EQ(consoleOf(result), (Console{banner, fatalLine(c.message)})) << result.err;
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_TRUE(readFile(scratch / "GOOD.QWK") == good);
        EXPECT_TRUE(readFile(scratch / "BAD.QWK") == bad);
        EXPECT_EQ(listDirectory(scratch.root), (std::vector<std::string>{"BAD.QWK", "GOOD.QWK"}));
    }
}

// pkunzip.exe writes every entry under its base name into the work directory: a MESSAGES.DAT
// stored in a folder, behind "..", or under an absolute path merges as if stored at the top,
// and nothing is written anywhere else.
TEST(BadPacketRunTest, MessageFileStoredUnderAPathIsTakenByItsBaseName)
{
    for (const char* stored : {"SUB/MESSAGES.DAT", "SUB\\MESSAGES.DAT", "../MESSAGES.DAT", "../../MESSAGES.DAT",
                               "absolute"}) {
        for (bool asFirst : {true, false}) {
            SCOPED_TRACE(std::string(stored) + (asFirst ? ", first packet" : ", later packet"));
            Scratch scratch;
            fs::create_directory(scratch / "outside");
            const std::string name =
                std::string(stored) == "absolute" ? (scratch / "outside" / "MESSAGES.DAT").string() : stored;
            goodPacket(scratch / "GOOD.QWK", "1");
            std::string messages;
            changedPacket(scratch / "ODD.QWK", "2", [&](Entries& e) {
                messages = e["MESSAGES.DAT"];
                e.erase("MESSAGES.DAT");
                e[name] = messages;
            });
            MergeOptions options;
            const std::string good = zipEntry(scratch / "GOOD.QWK", "MESSAGES.DAT");
            options.sourceMessages = asFirst ? std::vector<std::string>{messages, good} : std::vector<std::string>{good, messages};
            const std::vector<fs::path> sources = asFirst ? std::vector<fs::path>{scratch / "ODD.QWK", scratch / "GOOD.QWK"}
                                                          : std::vector<fs::path>{scratch / "GOOD.QWK", scratch / "ODD.QWK"};
            const std::vector<std::string> params = {"NEW", sources[0].filename().string(), sources[1].filename().string()};

            expectMerge(scratch, params, sources, options);

            EXPECT_EQ(listDirectory(scratch.root), (std::vector<std::string>{"GOOD.QWK", "NEW.qwk", "ODD.QWK", "outside"}));
            EXPECT_EQ(listDirectory(scratch / "outside"), std::vector<std::string>{});
        }
    }
}

std::string withField(std::string messages, std::size_t block, const std::string& field)
{
    messages.replace(block * 128 + 116, 6, field);
    return messages;
}

// MESSAGES.DAT that is not a whole run of messages still merges by the walk's rule: the blocks
// the headers count are taken, a partial block is never a header, and a new file that is
// shorter than its count gets the next packet's blocks where the count says, the gap zero-filled.
TEST(BadPacketRunTest, MessageFilesOfOddShapesMergeByTheirCountedBlocks)
{
    struct Shape {
        const char* what;
        std::function<std::string(const std::string&)> change;
        std::int32_t counted; // the blocks after the header that the walk counts
        int places;           // only, first and later packet; or the first two, as a later packet
                              // short of its count stops the run (above)
    };
    const std::vector<Shape> shapes = {
        {"zero bytes", [](const std::string&) { return std::string(); }, 0, 3},
        {"a partial block behind the last message", [](const std::string& m) { return m + std::string(50, 'x'); }, 12, 3},
        {"the last message cut inside its last block", [](const std::string& m) { return m.substr(0, 12 * 128 + 100); }, 12, 2},
    };
    const char* const placeNames[] = {"only packet", "first packet", "later packet"};
    for (const Shape& shape : shapes) {
        for (int place = 0; place < shape.places; ++place) {
            SCOPED_TRACE(std::string(shape.what) + ", " + placeNames[place]);
            Scratch scratch;
            std::string messages;
            changedPacket(scratch / "ODD.QWK", "2", [&](Entries& e) { e["MESSAGES.DAT"] = messages = shape.change(e["MESSAGES.DAT"]); });
            ASSERT_EQ(walkedBlocks(messages), shape.counted);
            goodPacket(scratch / "GOOD.QWK", "1");
            std::vector<std::string> params = {"NEW"};
            std::vector<fs::path> sources;
            if (place == 2)
                sources.push_back(scratch / "GOOD.QWK");
            sources.push_back(scratch / "ODD.QWK");
            if (place == 1)
                sources.push_back(scratch / "GOOD.QWK");
            for (const fs::path& source : sources)
                params.push_back(source.filename().string());
            expectMerge(scratch, params, sources);
        }
    }
}

// A header whose blockCount is not a positive 16-bit number ends the walk there: it and every
// message behind it are not counted. In the first packet the next packet's blocks then go over
// them; in a later packet they are left out. Numbers wrap to 16 bits first.
TEST(BadPacketRunTest, BlockCountThatIsNotPositiveEndsTheWalkAtItsHeader)
{
    struct Field {
        std::string text;       // the six bytes of the second message's header
        std::int32_t counted;   // blocks after the header the walk counts
    };
    const std::vector<Field> fields = {
        {"      ", 3},                             // blank: 0
        {std::string("3\0\0\0\0\0", 6), 3},        // padded with zero bytes: not a number
        {"000003", 12},                            // padded with zero digits: 3
        {"    -5", 3},
        {"99999 ", 3},                             // wraps to -31073
        {"32768 ", 3},                             // wraps to -32768
        {"65539 ", 12},                            // wraps to 3
    };
    for (const Field& field : fields) {
        for (bool asFirst : {true, false}) {
            SCOPED_TRACE("\"" + field.text + "\"" + (asFirst ? ", first packet" : ", later packet"));
            Scratch scratch;
            std::string messages;
            changedPacket(scratch / "ODD.QWK", "2", [&](Entries& e) { e["MESSAGES.DAT"] = messages = withField(e["MESSAGES.DAT"], 4, field.text); });
            ASSERT_EQ(walkedBlocks(messages), field.counted);
            goodPacket(scratch / "GOOD.QWK", "1");
            const std::vector<fs::path> sources = asFirst ? std::vector<fs::path>{scratch / "ODD.QWK", scratch / "GOOD.QWK"}
                                                          : std::vector<fs::path>{scratch / "GOOD.QWK", scratch / "ODD.QWK"};
            const std::string merged = expectMerge(
                scratch, {"NEW", sources[0].filename().string(), sources[1].filename().string()}, sources);
            // The later packet's blocks start right behind the counted ones either way.
            const std::string good = zipEntry(scratch / "GOOD.QWK", "MESSAGES.DAT");
            if (asFirst)
                EXPECT_EQ(merged.substr(static_cast<std::size_t>(field.counted + 1) * 128), good.substr(128));
            else
                EXPECT_EQ(merged.size(), good.size() + static_cast<std::size_t>(field.counted) * 128);
        }
    }
}

// The merged file ends after its counted blocks. Behind the header a first packet's walk stopped
// at lie old messages that a shorter later packet does not cover, and behind a bomb's messages
// its zeros: neither may reach the index scan or the new packet.
TEST(BadPacketRunTest, UncountedTailOfTheFirstPacketIsNeitherIndexedNorPacked)
{
    struct Tail {
        const char* what;
        std::function<std::string(const std::string&)> change; // of a good packet's MESSAGES.DAT
        std::vector<std::string> laterOptions;                 // makepacket's; none: only packet
        std::int32_t counted;                                  // the blocks the first file's walk counts
        std::size_t indexed;                                   // index records in the new packet
    };
    // Messages A, B, C, D of three blocks each; B's count blanked, so the walk stops at B.
    const auto stopAtB = [](const std::string& m) { return withField(m, 4, "      "); };
    const auto bomb = [](const std::string& m) { return m + std::string(64u << 20, '\0'); };
    const std::vector<std::string> shortLater = {"--messages", "1", "--blocks", "3", "--seed", "9"};
    const std::vector<std::string> longerLater = {"--messages", "4", "--blocks", "3", "--conferences", "2", "--seed", "1"};
    const std::vector<Tail> tails = {
        {"A, bad B, C, D then E of three blocks", stopAtB, shortLater, 3, 2},
        {"A, bad B, C, D alone", stopAtB, {}, 3, 1},
        {"64 MiB of zeros behind the messages, then a packet", bomb, longerLater, 12, 8},
        {"64 MiB of zeros behind the messages alone", bomb, {}, 12, 4},
    };
    for (const Tail& tail : tails) {
        SCOPED_TRACE(tail.what);
        Scratch scratch;
        std::string first;
        changedPacket(scratch / "ODD.QWK", "2", [&](Entries& e) { e["MESSAGES.DAT"] = first = tail.change(e["MESSAGES.DAT"]); });
        ASSERT_EQ(walkedBlocks(first), tail.counted);
        std::vector<fs::path> sources = {scratch / "ODD.QWK"};
        std::vector<std::string> params = {"NEW", "ODD.QWK"};
        std::string expected = first.substr(0, static_cast<std::size_t>(tail.counted + 1) * 128);
        if (!tail.laterOptions.empty()) {
            makePacket(scratch / "LATER.QWK", tail.laterOptions);
            sources.push_back(scratch / "LATER.QWK");
            params.push_back("LATER.QWK");
            expected += zipEntry(scratch / "LATER.QWK", "MESSAGES.DAT").substr(128);
        }

        const std::string merged = expectMerge(scratch, params, sources);

        EXPECT_TRUE(sameBytes(merged, expected));
        // The messages indexed are exactly the counted ones: A alone, or A and E.
        EXPECT_EQ(letterCount(zipEntries(scratch / "NEW.qwk")), tail.indexed);
        EXPECT_LT(fs::file_size(scratch / "NEW.qwk"), 64u << 10);
    }
}

} // namespace
} // namespace e2e
