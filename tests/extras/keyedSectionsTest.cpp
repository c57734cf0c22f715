// tests/extras/keyedSectionsTest.cpp
// HEADERS.DAT and VOTING.DAT keys moved along with their messages, and the files that cannot be.
#include "extras/keyedSections.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The file fed in chunks of `chunk` bytes; false when it is not sound.
bool moved(const std::string& file, std::uint64_t shift, std::uint64_t limit, std::string& out,
           std::size_t chunk, std::vector<std::uint64_t>* keys = nullptr,
           const std::vector<extras::BlockRun>& dropped = {})
{
    // The key list and the dropped runs must be set before the first chunk is fed, as the keys are
    // moved while the bytes pass through.
    extras::KeyedFile keyed = extras::startKeyedFile(shift, limit);
    keyed.keys = keys;
    keyed.dropped = dropped;
    out.clear();
    // The chunk size must be above zero or the loop would not advance. The last piece may be
    // shorter, since substr stops at the end of the file, and an empty file is never fed at all.
    for (std::size_t at = 0; at < file.size(); at += chunk)
        extras::feedKeyedFile(keyed, std::string_view(file).substr(at, chunk), out);
    // Some faults show only here: a last line without its line end cannot be told from a line
    // whose rest is still to come.
    return extras::endKeyedFile(keyed);
}

TEST(KeyedSectionsTest, KeysRiseByTheShiftInLowerCaseAndAllElseStays)
{
    // Only a hexadecimal number in brackets at the start of a line is a key: 80 becomes 1080 and
    // 0A00 becomes 1a00, with the blanks and CR behind it kept. The indented bracket and the
    // bracketed names with a colon are ordinary text. The highest key, C00, lies below the limit
    // C80.
    const std::string file = "[80]\nSubject: [hispamsx] MSX\nTo: All\r\n  [folded]\n\n[0A00]  \r\n"
                             "[poll:<id@board>]\n[vote:<x>]\n[dead:beef]\n[C00]\nConference: 1\n";
    const std::string expected = "[1080]\nSubject: [hispamsx] MSX\nTo: All\r\n  [folded]\n\n[1a00]  \r\n"
                                 "[poll:<id@board>]\n[vote:<x>]\n[dead:beef]\n[1c00]\nConference: 1\n";
    // Chunks of 1 and 3 bytes split keys and line ends between calls, so the state kept from call
    // to call must give the same result as one single call.
    for (std::size_t chunk : {std::size_t{1}, std::size_t{3}, std::size_t{1000}}) {
        SCOPED_TRACE(chunk);
        std::string out;
        std::vector<std::uint64_t> keys;
        EXPECT_TRUE(moved(file, 0x1000, 0xC80, out, chunk, &keys));
        EXPECT_EQ(out, expected);
        EXPECT_EQ(keys, (std::vector<std::uint64_t>{0x1080, 0x1A00, 0x1C00}));
    }
    std::string out;
    EXPECT_TRUE(moved("", 128, 256, out, 1));
    EXPECT_EQ(out, "");
}

// Messages at blocks 1 (2 blocks), 3, 4 (3 blocks) and 7; those at 3 and 4 are left out.
TEST(KeyedSectionsTest, SectionsOfDroppedBlocksGoAndTheKeysBehindMoveDown)
{
    // A key is a block number times 128, so 180 is block 3 and 380 is block 7. Key 280 is block 5,
    // inside the message that starts at block 4, and so goes with it.
    const std::string file = "; preamble\n[80]\nSubject: one\n[180]\n[vote:<x>]\nVotes = 1\n\n[200]\n"
                             "Subject: three\n[280]\nin a dropped message's text\n[380]\nSubject: four\n";
    struct Case {
        const char* what;
        // Each run names its first block and the one behind its last. Dropping 3 to 7 removes four
        // blocks, 200 in hexadecimal, so key 380 becomes 180 and, with the shift of 1000, 1180.
        // The vote section under key 180 goes too, while the preamble before the first key stays.
        std::vector<extras::BlockRun> dropped;
        std::string expected;
        std::vector<std::uint64_t> keys;
    };
    const std::vector<Case> cases = {
        {"nothing dropped", {}, "; preamble\n[1080]\nSubject: one\n[1180]\n[vote:<x>]\nVotes = 1\n\n[1200]\n"
                                "Subject: three\n[1280]\nin a dropped message's text\n[1380]\nSubject: four\n",
         {0x1080, 0x1180, 0x1200, 0x1280, 0x1380}},
        {"two messages in one run", {{3, 7}}, "; preamble\n[1080]\nSubject: one\n[1180]\nSubject: four\n",
         {0x1080, 0x1180}},
        {"two runs", {{3, 4}, {4, 7}}, "; preamble\n[1080]\nSubject: one\n[1180]\nSubject: four\n", {0x1080, 0x1180}},
        {"the first message and the last", {{1, 3}, {7, 8}},
         "; preamble\n[1080]\n[vote:<x>]\nVotes = 1\n\n[1100]\nSubject: three\n[1180]\nin a dropped message's text\n",
         {0x1080, 0x1100, 0x1180}},
    };
    for (const Case& c : cases) {
        for (std::size_t chunk : {std::size_t{1}, std::size_t{1000}}) {
            SCOPED_TRACE(std::string(c.what) + ", chunk " + std::to_string(chunk));
            std::string out;
            std::vector<std::uint64_t> keys;
            EXPECT_TRUE(moved(file, 0x1000, 0x400, out, chunk, &keys, c.dropped));
            EXPECT_EQ(out, c.expected);
            EXPECT_EQ(keys, c.keys);
        }
    }
}

TEST(KeyedSectionsTest, FilesWhoseKeysCannotMoveAreNotSound)
{
    struct Case {
        const char* what;
        std::string file;
    };
    // The packet's messages span 0x300 bytes: keys from 0x80 to 0x2ff.
    const std::vector<Case> cases = {
        {"key not hexadecimal", "[80]\nA\n[8g0]\nB\n"},
        {"empty key", "[]\nA\n"},
        {"key without its bracket", "[80\nA\n"},
        {"text behind the key", "[80] x\nA\n"},
        {"keys out of order", "[100]\nA\n[80]\nB\n"},
        {"key twice", "[80]\nA\n[80]\nB\n"},
        {"key past the packet's messages", "[80]\nA\n[300]\nB\n"},
        {"key in the packet header block", "[7f]\nA\n"},
        {"seventeen digits", "[00000000000000080]\nA\n"},
        {"no final line end", "[80]\nSubject: x"},
        {"key line as the unended last line", "[80]"},
    };
    // The shift is 0, so no refusal can come from the moving itself. Key 300 equals the limit and
    // is already too high; the seventeen digits would give a valid 80 but are refused for their
    // length.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string out;
        EXPECT_FALSE(moved(c.file, 0, 0x300, out, 1));
        EXPECT_FALSE(moved(c.file, 0, 0x300, out, c.file.size()));
    }
}

} // namespace
