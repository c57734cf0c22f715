// tests/e2e/realPacketTest.cpp
// Whole runs over real packets from other systems, read from the shared folder beside the project.
#include "tests/e2e/checks.h"
#include "tests/e2e/harness.h"

#include <gtest/gtest.h>

namespace e2e {
namespace {

fs::path realPacket(const std::string& relative)
{
    return sourceDir() / ".." / "shared" / "real-packets" / relative;
}

struct RealCase {
    const char* what;
    std::vector<std::string> packets; // relative to the real-packets folder, in merge order
    std::string personal;
};

TEST(RealPacketRunTest, MergesOfRealPacketsGiveTheirBlocksAndRebuiltIndexes)
{
    const std::vector<RealCase> cases = {
        // Left- and right-justified block counts, NUL-padded text, conferences 0 and 1, a personal
        // message addressed in mixed case, and MULTICNF's own 001.NDX, which is wrong.
        {"three small packets", {"qwknet-demo1/DEMO1.QWK", "qwknet-multicnf/MULTICNF.QWK",
                                 "vision3-personal/VISION3.QWK"}, "DEMO USER"},
        // 16,433 blocks in 33 chunks, twice, behind a small first packet; 4-digit conference names.
        {"a large packet appended twice", {"vision3-personal/VISION3.QWK", "synchronet-hispamsx/HISPAMSX.qwk",
                                           "synchronet-hispamsx/HISPAMSX.qwk"}, "TestUser"},
    };
    for (const RealCase& c : cases) {
        SCOPED_TRACE(c.what);
        Scratch scratch;
        std::vector<std::string> params = {"NEW"};
        std::vector<fs::path> sources;
        for (const std::string& relative : c.packets) {
            const fs::path original = realPacket(relative);
            if (!fs::exists(original))
                GTEST_SKIP() << original << " is not there";
            const fs::path copy = scratch / original.filename();
            if (!fs::exists(copy))
                fs::copy_file(original, copy);
            sources.push_back(copy);
            params.push_back(copy.filename().string());
        }
        const std::string merged = expectMerge(scratch, params, sources, personalName(c.personal));
        EXPECT_EQ(expectedIndexes(merged, c.personal).count("PERSONAL.NDX"), 1u);
    }
}

} // namespace
} // namespace e2e
