// tests/e2e/formatSeedsTest.cpp
// Whole runs on the small packet kept in every other format in fuzz/corpus/other, on every host.
#include "tests/e2e/checks.h"
#include "tests/e2e/harness.h"

#include <gtest/gtest.h>

namespace e2e {
namespace {

using Entries = std::map<std::string, std::string>;

// The packet the seeds were packed from (fuzz/corpus/README.md), and a later one of its board.
void makeSeedPacket(const fs::path& path)
{
    makePacket(path, {"--board", "SEEDO", "--messages", "3", "--blocks", "2", "--conferences", "2",
                      "--personal-share", "50", "--seed", "6"});
}

// Each seed, whatever its format, extracts to the files of the packet it was packed from, and a
// merge with it first gives the new packet that the same merge of the zip gives. Packers are
// Linux programs, so the seeds let the Windows pkunzip.exe show under wine that it reads them.
TEST(FormatSeedRunTest, EverySeedReadsAndMergesAsTheZipOfItsPacket)
{
    const fs::path seeds = sourceDir() / "fuzz" / "corpus" / "other";
    std::vector<std::string> names;
    for (const std::string& name : listDirectory(seeds))
        if (name.starts_with("packet"))
            names.push_back(name);
    ASSERT_EQ(names.size(), 9u);
    Scratch zipped;
    makeSeedPacket(zipped / "A.QWK");
    makePacket(zipped / "B.QWK", {"--board", "SEEDO", "--messages", "5", "--blocks", "3", "--seed", "7"});
    const Entries files = zipEntries(zipped / "A.QWK");
    const RunResult fromZip = runZorvak({"NEW", "A.QWK", "B.QWK"}, zipped.root);
    ASSERT_EQ(fromZip.exitCode, 0) << fromZip.err;
    const Entries expected = zipEntries(zipped / "NEW.qwk");
    const fs::path pkunzip = binProgram("pkunzip.exe");
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        Scratch scratch;
        fs::copy_file(seeds / name, scratch / "A.QWK");
        fs::copy_file(zipped / "B.QWK", scratch / "B.QWK");
        fs::create_directory(scratch / "out");

        const RunResult extracted = run(pkunzip, {pkunzip.string(), "A.QWK", "out" + hostSeparator}, scratch.root, {});

        EXPECT_EQ(extracted.exitCode, 0) << extracted.err;
        Entries got;
        for (const std::string& file : listDirectory(scratch / "out"))
            got[file] = readFile(scratch / "out" / file);
        EXPECT_EQ(got, files);
        fs::remove_all(scratch / "out");

        const RunResult merged = runZorvak({"NEW", "A.QWK", "B.QWK"}, scratch.root);

        EXPECT_EQ(merged.exitCode, 0) << merged.err;
        EXPECT_EQ(merged.out, fromZip.out);
        EXPECT_EQ(merged.err, fromZip.err);
        EXPECT_EQ(zipEntries(scratch / "NEW.qwk"), expected);
    }
}

// A CAB whose second entry's data is damaged: the reader is asked for nothing more after that
// entry (asked for the next entry, it once read through a null pointer), so the archive fails in
// one line and nothing is written.
TEST(FormatSeedRunTest, ReaderIsAskedForNothingMoreAfterDamagedData)
{
    const fs::path damaged = sourceDir() / "fuzz" / "corpus" / "other" / "damaged-folder.cab";
    Scratch scratch;
    fs::copy_file(damaged, scratch / "A.QWK");
    fs::create_directory(scratch / "out");
    const fs::path pkunzip = binProgram("pkunzip.exe");

    const RunResult result = run(pkunzip, {pkunzip.string(), "-o", "A.QWK", "out" + hostSeparator}, scratch.root, {});

    EXPECT_EQ(result.exitCode, 1) << result.err;
    EXPECT_EQ(result.signal, 0);
    EXPECT_TRUE(result.err.ends_with("pkunzip.exe: cannot open archive A.QWK: it cannot be read past an entry whose "
                                     "data is damaged" + eol))
        << result.err;
    EXPECT_EQ(listDirectory(scratch / "out"), std::vector<std::string>{});
}

} // namespace
} // namespace e2e
