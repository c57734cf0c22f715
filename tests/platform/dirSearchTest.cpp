// tests/platform/dirSearchTest.cpp
// DOS wildcard matching, the order and attribute filter of a search, its statuses.
#include "platform/dirSearch.h"
#include "platform/ioStatus.h"
#include "tests/scratchDirectory.h"

#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Pattern and name are each split at their last dot and the two halves compared apart, so
// "a.b.qwk" is the name "a.b" with the extension "qwk". A missing extension counts as empty, which
// "*" accepts but "qwk" does not.
TEST(DosPatternTest, NameAndExtensionMatchSeparatelyIgnoringCase)
{
    struct Case {
        const char* pattern;
        const char* name;
        bool matches;
    };
    const Case cases[] = {
        {"*.*", "packet.qwk", true},
        {"*.*", "noext", true},
        {"*.*", ".hidden", true},
        {"*", "noext", true},
        {"*", "packet.qwk", false},      // "*" is a name with an empty extension
        {"*.", "noext", true},
        {"*.qwk", "PACKET.QWK", true},
        {"*.qwk", "a.b.qwk", true},      // the extension is after the last "."
        {"*.qwk", "packet.qwkx", false},
        {"?.qwk", "ab.qwk", false},
        {"??.qwk", "ab.qwk", true},
        {"a?c.*", "ABC.txt", true},
        {"*.q?k", "x.qwk", true},
        {"*x*.dat", "boxes.dat", true},
        {"*x*.dat", "boas.dat", false},
        {"name.qwk", "NaMe.QwK", true},
        {"name", "name.qwk", false},
        {"name.qwk", "name", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(platform::matchesDosPattern(c.pattern, c.name), c.matches) << c.pattern << " " << c.name;
}

class DirSearchTest : public ScratchDirectory {
protected:
    // The base class goes first, because the entries below are created by relative names and must
    // land in the scratch directory.
    void SetUp() override
    {
        ScratchDirectory::SetUp();
        // A.qwk and a.qwk are two files only where the file system tells case apart; elsewhere the
        // second write would replace the first and the expected lists would not hold.
        for (const char* name : {"b.qwk", "A.qwk", "a.qwk", "C.QWK", "c.txt", ".hidden.qwk", "r.qwk"})
            writeFile(name, "x");
        ::chmod("r.qwk", 0444);
        // A directory whose name fits "*.qwk", so that only the attribute filter can keep it out
        // of a search for files.
        std::filesystem::create_directory("d.qwk");
        std::filesystem::create_directory("sub");
        writeFile("sub/Inner.QWK", "x");
    }

    // Every entry one search hands out, as "name:attributes".
    static std::vector<std::string> search(const char* pattern, std::uint8_t attributes, std::uint16_t& last)
    {
        std::vector<std::string> found;
        platform::SearchRecord record;
        // The same record goes from findFirst to each findNext, as it carries the search on. The
        // first status other than 0 ends the loop and stays in `last` for the caller to check.
        for (last = platform::findFirst(pattern, attributes, record); last == 0; last = platform::findNext(record))
            found.push_back(record.name.str() + ":" + std::to_string(record.attributes));
        return found;
    }
};

TEST_F(DirSearchTest, FilesOnlyWith21EverythingWith3FSortedByNameIgnoringCase)
{
    // 0x21 lacks 0x02 and 0x10, so the hidden file and the directory drop out; 0x3F has both bits.
    // The lists show attributes in decimal, so a directory's 0x10 reads as 16.
    std::uint16_t last = 0;
    // Byte order only between A.qwk and a.qwk, which are equal ignoring case.
    EXPECT_EQ(search("*.QWK", 0x21, last),
              (std::vector<std::string>{"A.qwk:0", "a.qwk:0", "b.qwk:0", "C.QWK:0", "r.qwk:1"}));
    EXPECT_EQ(last, platform::errorNoMoreFiles);
    EXPECT_EQ(search("*.qwk", 0x3F, last),
              (std::vector<std::string>{".hidden.qwk:2", "A.qwk:0", "a.qwk:0", "b.qwk:0", "C.QWK:0", "d.qwk:16",
                                        "r.qwk:1"}));
    // Seven files and two directories make nine entries, less the hidden one. The read-only r.qwk
    // is counted though 0x10 lacks bit 0x01: the mask adds directories to the plain files and does
    // not hold read-only ones back.
    EXPECT_EQ(search("*.*", 0x10, last).size(), 8u); // never "." or ".."
}

TEST_F(DirSearchTest, StatusesForMissingDirectoryNoMatchAndDirectoryByOtherCase)
{
    std::uint16_t last = 0;
    EXPECT_TRUE(search("nodir\\*.*", 0x3F, last).empty());
    EXPECT_EQ(last, platform::errorPathNotFound);
    EXPECT_TRUE(search("a.qwk\\*.*", 0x3F, last).empty()); // a file on the way
    EXPECT_EQ(last, platform::errorPathNotFound);
    // A directory that exists but holds no match gives a different status from a path that cannot
    // be followed.
    EXPECT_TRUE(search("*.zip", 0x3F, last).empty());
    EXPECT_EQ(last, platform::errorNoMoreFiles);
    EXPECT_EQ(search("SUB\\*.qwk", 0x21, last), (std::vector<std::string>{"Inner.QWK:0"}));
    // Nothing follows the last slash, so the pattern is empty and matches no entry; the directory
    // itself was found, hence "no more files" and not "path not found".
    EXPECT_EQ(search((root + "/SUB/").c_str(), 0x21, last).size(), 0u);
    EXPECT_EQ(last, platform::errorNoMoreFiles);
}

TEST_F(DirSearchTest, ExactNameFindsTheEntryUnderTheCaseRuleAndItsAttributes)
{
    std::uint16_t last = 0;
    // The record holds the name as it is stored on disk, without its directory, and not as the
    // caller spelled it.
    EXPECT_EQ(search("B.QWK", 0x21, last), (std::vector<std::string>{"b.qwk:0"}));
    EXPECT_EQ(search("sub\\inner.qwk", 0x21, last), (std::vector<std::string>{"Inner.QWK:0"}));
    EXPECT_EQ(search("c.QWK", 0x21, last), (std::vector<std::string>{"C.QWK:0"}));
    EXPECT_TRUE(search(".HIDDEN.QWK", 0x21, last).empty());
    // 0x23 is 0x21 with the hidden bit 0x02 added, which is all this entry needs to appear.
    EXPECT_EQ(search(".HIDDEN.QWK", 0x23, last), (std::vector<std::string>{".hidden.qwk:2"}));
    EXPECT_TRUE(search("D.QWK", 0x21, last).empty());
    EXPECT_EQ(last, platform::errorNoMoreFiles);
    EXPECT_EQ(search("D.QWK", 0x3F, last), (std::vector<std::string>{"d.qwk:16"}));
    EXPECT_TRUE(search("missing.qwk", 0x3F, last).empty());
    EXPECT_TRUE(search("..", 0x3F, last).empty());
}

// A name that exists exactly as written takes a shorter road; it must hand out the same.
TEST_F(DirSearchTest, ExactNameAsWrittenKeepsAttributesAndTheirFilter)
{
    std::uint16_t last = 0;
    // Only a.qwk comes back, though A.qwk equals it ignoring case: an exact match wins over the
    // case rule.
    EXPECT_EQ(search("a.qwk", 0x21, last), (std::vector<std::string>{"a.qwk:0"}));
    EXPECT_EQ(search("sub/Inner.QWK", 0x21, last), (std::vector<std::string>{"Inner.QWK:0"}));
    EXPECT_EQ(search("r.qwk", 0x21, last), (std::vector<std::string>{"r.qwk:1"}));
    EXPECT_TRUE(search(".hidden.qwk", 0x21, last).empty());
    EXPECT_EQ(last, platform::errorNoMoreFiles);
    EXPECT_EQ(search(".hidden.qwk", 0x23, last), (std::vector<std::string>{".hidden.qwk:2"}));
    EXPECT_TRUE(search("d.qwk", 0x21, last).empty());
    EXPECT_EQ(search("d.qwk", 0x10, last), (std::vector<std::string>{"d.qwk:16"}));
    // "." exists in every directory but is not handed out, even with all these attribute bits set.
    // The status must still tell an existing directory from a missing one.
    EXPECT_TRUE(search("sub\\.", 0x3F, last).empty());
    EXPECT_EQ(last, platform::errorNoMoreFiles);
    EXPECT_TRUE(search("nodir\\.", 0x3F, last).empty());
    EXPECT_EQ(last, platform::errorPathNotFound);
}

TEST_F(DirSearchTest, QueryAttributesOfOnePath)
{
    struct Case {
        const char* path;
        bool exists;
        std::uint8_t attributes;
    };
    // No mask is passed here, so hidden entries and directories are reported like any other.
    const Case cases[] = {
        {"B.QWK", true, 0x00},
        {"r.qwk", true, 0x01},
        {"D.QWK", true, 0x10},
        {"sub\\", true, 0x10},
        {".hidden.qwk", true, 0x02},
        {"*.qwk", false, 0},   // wildcards match nothing
        {"missing", false, 0},
        {"", false, 0},
    };
    for (const Case& c : cases) {
        // No case expects 0xFF, so a call that returns true without setting the attributes fails
        // the check below.
        std::uint8_t attributes = 0xFF;
        EXPECT_EQ(platform::queryAttributes(c.path, attributes), c.exists) << c.path;
        if (c.exists) {
            EXPECT_EQ(attributes, c.attributes) << c.path;
        }
    }
}

TEST_F(DirSearchTest, SameFileComparesTheFileNotTheName)
{
    // A second name for the same file, which no comparison of paths could recognise.
    std::filesystem::create_hard_link("b.qwk", "linked.qwk");
    struct Case {
        std::string first;
        std::string second;
        bool same;
    };
    // Equal names are not enough: missing.qwk differs even from itself, because there is no file
    // to compare.
    const Case cases[] = {
        {"b.qwk", "b.qwk", true},
        {"b.qwk", "B.QWK", true},                 // the case rule finds b.qwk
        {"b.qwk", root + "\\b.qwk", true},
        {"sub\\..\\b.qwk", "./b.qwk", true},
        {"b.qwk", "linked.qwk", true},
        {"A.qwk", "a.qwk", false},                // both exist: the exact names win
        {"b.qwk", "c.txt", false},
        {"missing.qwk", "missing.qwk", false},
        {"b.qwk", "", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(platform::sameFile(text::ScratchText(c.first), text::ScratchText(c.second)), c.same) << c.first << " " << c.second;
}

TEST_F(DirSearchTest, SearchesLeaveIoStatusAlone)
{
    // A value other than 0 shows both a search that clears the status and one that stores its own.
    // The two searches cover a path that fails and a listing that runs to its end.
    platform::ioStatus = 100;
    std::uint16_t last = 0;
    search("nodir\\*.*", 0x3F, last);
    search("*.*", 0x3F, last);
    EXPECT_EQ(platform::ioStatus, 100);
    // The status is shared by the whole program, so it is put back to 0 for the tests that run
    // later.
    platform::ioStatus = 0;
}

} // namespace
