// tests/extras/keyedSectionsTest.cpp
// HEADERS.DAT and VOTING.DAT keys moved along with their messages, and the files that cannot be.
#include "extras/keyedSections.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The file fed in chunks of `chunk` bytes; false when it is not sound.
bool moved(const std::string& file, std::uint64_t shift, std::uint64_t limit, std::string& out,
           std::size_t chunk, std::vector<std::uint64_t>* keys = nullptr)
{
    // The key list has to be attached before the first chunk is fed. Output gathers in `out` over
    // all chunks, so it is emptied first, and the verdict comes only from the end call, once the
    // last line is known to be complete.
    extras::KeyedFile keyed = extras::startKeyedFile(shift, limit);
    keyed.keys = keys;
    out.clear();
    for (std::size_t at = 0; at < file.size(); at += chunk)
        extras::feedKeyedFile(keyed, std::string_view(file).substr(at, chunk), out);
    return extras::endKeyedFile(keyed);
}

TEST(KeyedSectionsTest, KeysRiseByTheShiftInLowerCaseAndAllElseStays)
{
    // Only a bracketed hexadecimal number at the start of a line is moved. Bracket lines holding a
    // colon, indented ones and brackets inside a field stay as they are. 0A00 plus 0x1000 becomes
    // 1a00, without the leading zero but with the blanks behind the bracket kept.
    const std::string file = "[80]\nSubject: [hispamsx] MSX\nTo: All\r\n  [folded]\n\n[0A00]  \r\n"
                             "[poll:<id@board>]\n[vote:<x>]\n[dead:beef]\n[C00]\nConference: 1\n";
    const std::string expected = "[1080]\nSubject: [hispamsx] MSX\nTo: All\r\n  [folded]\n\n[1a00]  \r\n"
                                 "[poll:<id@board>]\n[vote:<x>]\n[dead:beef]\n[1c00]\nConference: 1\n";
    // Chunks of one and three bytes cut through keys and line ends, so state must carry over
    // between feeds; 1000 takes the whole file at once.
    for (std::size_t chunk : {std::size_t{1}, std::size_t{3}, std::size_t{1000}}) {
        SCOPED_TRACE(chunk);
        std::string out;
        std::vector<std::uint64_t> keys;
        // The limit 0xC80 applies to keys before the shift: C00 passes although it ends up as
        // 0x1C00.
        EXPECT_TRUE(moved(file, 0x1000, 0xC80, out, chunk, &keys));
        EXPECT_EQ(out, expected);
        // The collected keys are the shifted values, in file order.
        EXPECT_EQ(keys, (std::vector<std::uint64_t>{0x1080, 0x1A00, 0x1C00}));
    }
    std::string out;
    EXPECT_TRUE(moved("", 128, 256, out, 1));
    EXPECT_EQ(out, "");
}

// The limit is exclusive, so 300 fails where 2ff would pass. The seventeen digit key has the value
// 0x80, which is in range, and fails by its length alone.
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
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string out;
        // With a shift of 0 no key changes, so each refusal comes from the file itself, whether it
        // arrives byte by byte or whole.
        EXPECT_FALSE(moved(c.file, 0, 0x300, out, 1));
        EXPECT_FALSE(moved(c.file, 0, 0x300, out, c.file.size()));
    }
}

} // namespace
