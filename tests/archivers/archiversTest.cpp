// tests/archivers/archiversTest.cpp
// pkunzip.exe and pkzip.exe run as Zorvak runs them, in scratch directories, on archives made here.
#include "tests/archivers/libzipArchive.h"
#include "tests/zipBytes.h"

#include <gtest/gtest.h>

#include <zip.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

struct RunResult {
    int exitCode = -1;
    std::string errors;   // standard error
    std::string output;   // standard output
};

std::string readFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

void writeFile(const fs::path& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// Every entry below the directory, hidden ones included, as relative paths, sorted.
std::vector<std::string> tree(const fs::path& directory)
{
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(directory))
        names.push_back(fs::relative(entry.path(), directory).generic_string());
    std::sort(names.begin(), names.end());
    return names;
}

// Runs a built program from $ZORVAK_BIN in `directory`. A file-size limit makes writes fail with
// EFBIG, a write failure that holds for root too. SIGXFSZ stays at its default, as Zorvak and a
// shell start the archivers: the program itself must turn the limit into a failed write. A
// memory limit is ulimit -v's, in bytes.
RunResult runProgram(const std::string& program, const std::vector<std::string>& arguments,
                     const fs::path& directory, const fs::path& captures, rlim_t fileSizeLimit = RLIM_INFINITY,
                     rlim_t memoryLimit = RLIM_INFINITY)
{
    const char* bin = std::getenv("ZORVAK_BIN");
    const std::string path = std::string(bin != nullptr ? bin : ZORVAK_BIN_DIR) + "/" + program;
    const fs::path outPath = captures / "stdout";
    const fs::path errPath = captures / "stderr";
    const pid_t child = ::fork();
    if (child == 0) {
        const int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (out < 0 || err < 0 || ::dup2(out, 1) < 0 || ::dup2(err, 2) < 0 || ::chdir(directory.c_str()) != 0)
            ::_exit(126);
        if (fileSizeLimit != RLIM_INFINITY) {
            ::signal(SIGXFSZ, SIG_DFL);
            const rlimit limit{fileSizeLimit, fileSizeLimit};
            ::setrlimit(RLIMIT_FSIZE, &limit);
        }
        if (memoryLimit != RLIM_INFINITY) {
            const rlimit limit{memoryLimit, memoryLimit};
            ::setrlimit(RLIMIT_AS, &limit);
        }
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(path.c_str()));
        for (const std::string& argument : arguments)
            argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        ::execv(path.c_str(), argv.data());
        ::_exit(127);   // exec failed: leave the forked copy of the test without running its cleanup
    }
    RunResult result;
    int status = 0;
    if (child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status))
        result.exitCode = WEXITSTATUS(status);
    result.output = readFile(outPath);
    result.errors = readFile(errPath);
    return result;
}

// A failure is reported as one line per problem, each naming the program.
void expectReported(const RunResult& result, const std::string& program)
{
    EXPECT_NE(result.exitCode, 0);
    EXPECT_EQ(result.errors.rfind(program + ": ", 0), 0u) << result.errors;
    EXPECT_EQ(std::count(result.errors.begin(), result.errors.end(), '\n'), 1) << result.errors;
    EXPECT_EQ(result.output, "");
}

using Entry = libzipFixture::Source;
using libzipFixture::makeLibzipArchive;

struct Stored {
    std::string data;
    zip_int32_t method = -1;
};

// The archive's entries by name, read with libzip.
std::map<std::string, Stored> readZip(const fs::path& path)
{
    std::map<std::string, Stored> entries;
    int error = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_RDONLY, &error);
    EXPECT_NE(archive, nullptr) << path << ": " << error;
    if (archive == nullptr)
        return entries;
    for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0); ++i) {
        zip_stat_t stat;
        zip_stat_index(archive, static_cast<zip_uint64_t>(i), 0, &stat);
        Stored& stored = entries[stat.name];
        stored.method = stat.comp_method;
        stored.data.resize(stat.size);
        zip_file_t* file = zip_fopen_index(archive, static_cast<zip_uint64_t>(i), 0);
        EXPECT_EQ(zip_fread(file, stored.data.data(), stat.size), static_cast<zip_int64_t>(stat.size));
        zip_fclose(file);
    }
    zip_discard(archive);
    return entries;
}

std::string quoted(const fs::path& path)
{
    return "'" + path.string() + "'";
}

// Info-ZIP, as a board's packer would make the archive: names stored as they are on disk.
void infoZip(const fs::path& directory, const std::string& archive, const std::string& files)
{
    ASSERT_EQ(std::system(("cd " + quoted(directory) + " && zip -q -X " + archive + " " + files).c_str()), 0);
}

bool passesUnzipTest(const fs::path& archive)
{
    return std::system(("unzip -tqq " + quoted(archive) + " >/dev/null 2>&1").c_str()) == 0;
}

std::string randomBytes(std::size_t count)
{
    std::mt19937 generator(12345);
    std::string bytes(count, '\0');
    for (char& c : bytes)
        c = static_cast<char>(generator());
    return bytes;
}

// A zip bomb: the entry's data inflates far past the size its records give.
void understateSize(const fs::path& archive, const std::string& name, std::uint32_t size)
{
    std::string bytes = readFile(archive);
    ASSERT_TRUE(zipbytes::understateSize(bytes, name, size)) << name << " not in " << archive;
    writeFile(archive, bytes);
}

const std::string messagesData(384, 'M');
const std::string controlData = "BOARD\r\nCITY\r\n";

// A scratch root holding the working directory `run` of the program and its captured output.
class ArchiverTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = (fs::temp_directory_path() / "zorvak-archivers-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root = pattern;
        run = root / "run";
        fs::create_directories(run);
        fs::create_directories(root / "captures");
    }

    void TearDown() override
    {
        std::error_code ignored;
        for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root, ignored))
            if (entry.is_directory(ignored))
                fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add, ignored);
        fs::remove_all(root, ignored);
    }

    RunResult pkunzip(const std::vector<std::string>& arguments, rlim_t fileSizeLimit = RLIM_INFINITY)
    {
        return runProgram("pkunzip.exe", arguments, run, root / "captures", fileSizeLimit);
    }

    RunResult pkzip(const std::vector<std::string>& arguments, rlim_t fileSizeLimit = RLIM_INFINITY,
                    rlim_t memoryLimit = RLIM_INFINITY)
    {
        return runProgram("pkzip.exe", arguments, run, root / "captures", fileSizeLimit, memoryLimit);
    }

    // A packet as boards make them: upper-case names, packed by Info-ZIP.
    void makePacket(const std::string& name)
    {
        const fs::path source = root / "packet-source";
        fs::create_directories(source);
        writeFile(source / "MESSAGES.DAT", messagesData);
        writeFile(source / "CONTROL.DAT", controlData);
        infoZip(source, quoted(run / name), "MESSAGES.DAT CONTROL.DAT");
        fs::remove_all(source);
    }

    void cleanRun()
    {
        fs::remove_all(run);
        fs::create_directories(run);
    }

    fs::path root;
    fs::path run;
};

using PkunzipTest = ArchiverTest;
using PkzipTest = ArchiverTest;

TEST_F(PkunzipTest, ExtractsUpperCaseEntryByLowerCaseSpecUnderItsStoredName)
{
    // Zorvak hands the target directory as the last word, its "\" turned into "/"; a user may type "\".
    struct Case {
        std::string target;
        std::string directory;
    };
    for (const Case& c : {Case{"./!!!work.new/", "!!!work.new"}, Case{"out\\", "out"}, Case{"", "."}}) {
        SCOPED_TRACE(c.target);
        cleanRun();
        makePacket("A.QWK");
        fs::create_directories(run / c.directory);
        const std::string before = readFile(run / "A.QWK");
        std::vector<std::string> arguments{"-o", "A.QWK", "messages.dat"};
        if (!c.target.empty())
            arguments.push_back(c.target);

        const RunResult result = pkunzip(arguments);

        EXPECT_EQ(result.exitCode, 0) << result.errors;
        EXPECT_EQ(result.errors, "");
        EXPECT_EQ(readFile(run / c.directory / "MESSAGES.DAT"), messagesData);
        EXPECT_FALSE(fs::exists(run / c.directory / "CONTROL.DAT"));
        EXPECT_EQ(readFile(run / "A.QWK"), before);
        std::vector<std::string> expected{"A.QWK", c.directory + "/MESSAGES.DAT", c.directory};
        if (c.directory == ".")
            expected = {"A.QWK", "MESSAGES.DAT"};
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(tree(run), expected);
    }
}

TEST_F(PkunzipTest, ExtractsEveryEntryThatOneOfTheSpecsMatches)
{
    makePacket("A.QWK");
    fs::create_directories(run / "out");

    const RunResult result = pkunzip({"A.QWK", "control.dat", "MESS*.*", "out/"});

    EXPECT_EQ(result.exitCode, 0) << result.errors;
    EXPECT_EQ(tree(run / "out"), (std::vector<std::string>{"CONTROL.DAT", "MESSAGES.DAT"}));
}

TEST_F(PkunzipTest, ReplacesFileDifferingInCaseOnlyWithOAndKeepsItWithout)
{
    makePacket("A.QWK");
    fs::create_directories(run / "out");
    writeFile(run / "out" / "messages.dat", "old");

    const RunResult refused = pkunzip({"A.QWK", "messages.dat", "out/"});
    expectReported(refused, "pkunzip.exe");
    EXPECT_EQ(tree(run / "out"), std::vector<std::string>{"messages.dat"});
    EXPECT_EQ(readFile(run / "out" / "messages.dat"), "old");

    const RunResult replaced = pkunzip({"-o", "A.QWK", "messages.dat", "out/"});
    EXPECT_EQ(replaced.exitCode, 0) << replaced.errors;
    EXPECT_EQ(tree(run / "out"), std::vector<std::string>{"messages.dat"});
    EXPECT_EQ(readFile(run / "out" / "messages.dat"), messagesData);
}

TEST_F(PkunzipTest, FailureLeavesNoFileAndKeepsTheExistingOne)
{
    makePacket("A.QWK");
    writeFile(run / "TEXT.QWK", "This is not an archive.\r\n");
    // A stored entry whose bytes change no longer matches its CRC.
    const std::string corruptible = "CORRUPT-ME-" + std::string(200, 'c');
    makeLibzipArchive(run / "CRC.QWK", {{"GOOD.DAT", "good", false}, {"MESSAGES.DAT", corruptible, true}});
    std::string crcArchive = readFile(run / "CRC.QWK");
    const std::size_t at = crcArchive.find(corruptible);
    ASSERT_NE(at, std::string::npos);
    crcArchive[at + 20] = 'X';
    writeFile(run / "CRC.QWK", crcArchive);
    makeLibzipArchive(run / "LONGER.QWK", {{"GOOD.DAT", "good", false}, {"MESSAGES.DAT", std::string(1 << 20, 'A'), false}});
    understateSize(run / "LONGER.QWK", "MESSAGES.DAT", 100);
    // No file can have a name of 300 characters.
    makeLibzipArchive(run / "LONGNAME.QWK", {{"GOOD.DAT", "good", false}, {std::string(300, 'n'), "x", false}});
    // Damage that shows only at the second entry: its central record, its local header, its flags.
    const auto damaged = [&](const std::string& name, const std::function<void(std::string&, std::size_t, std::size_t)>& change) {
        makeLibzipArchive(run / name, {{"GOOD.DAT", "good", false}, {"MESSAGES.DAT", "new", false}});
        std::string bytes = readFile(run / name);
        ASSERT_TRUE(zipbytes::forEachRecord(bytes, "MESSAGES.DAT", [&](std::size_t central, std::size_t local) {
            change(bytes, central, local);
        }));
        writeFile(run / name, bytes);
    };
    damaged("CUT.QWK", [](std::string& bytes, std::size_t central, std::size_t) { bytes[central + 28] = 60; });
    damaged("LOCAL.QWK", [](std::string& bytes, std::size_t, std::size_t local) { bytes[local + 8] = 0; });
    damaged("LOCKED.QWK", [](std::string& bytes, std::size_t central, std::size_t) { bytes[central + 8] |= 1; });
    damaged("METHOD.QWK", [](std::string& bytes, std::size_t central, std::size_t local) {
        bytes[central + 10] = bytes[local + 8] = 14;
    });
    makeLibzipArchive(run / "SHARED.QWK", {{"GOOD.DAT", "good", false}, {"MESSAGES.DAT", "new", false}});
    std::string shared = readFile(run / "SHARED.QWK");
    ASSERT_TRUE(zipbytes::repeatRecord(shared, "MESSAGES.DAT", 2));
    writeFile(run / "SHARED.QWK", shared);

    // The archive fails as a whole: nothing is written.
    struct Case {
        const char* what;
        std::vector<std::string> arguments;
    };
    const std::vector<Case> whole = {
        {"a missing archive", {"-o", "MISSING.QWK", "messages.dat", "out/"}},
        {"a file that is not an archive", {"-o", "TEXT.QWK", "messages.dat", "out/"}},
        {"a central record past the directory's end", {"-o", "CUT.QWK", "out/"}},
        {"entries that share their data", {"-o", "SHARED.QWK", "out/"}},
        {"an unknown option", {"-x", "A.QWK", "messages.dat", "out/"}},
        {"a missing target directory", {"-o", "A.QWK", "messages.dat", "none/"}},
    };
    for (const Case& c : whole) {
        SCOPED_TRACE(c.what);
        fs::remove_all(run / "out");
        fs::create_directories(run / "out");
        writeFile(run / "out" / "MESSAGES.DAT", "old");
        const std::vector<std::string> before = tree(run);

        const RunResult result = pkunzip(c.arguments);

        expectReported(result, "pkunzip.exe");
        EXPECT_EQ(tree(run), before);
        EXPECT_EQ(readFile(run / "out" / "MESSAGES.DAT"), "old");
    }

    // One entry fails: it is named and skipped, the existing file of its name stays, the good
    // entry before it is extracted.
    const std::vector<std::string> oneEntry = {"CRC.QWK",   "LONGER.QWK", "LONGNAME.QWK",
                                               "LOCAL.QWK", "LOCKED.QWK", "METHOD.QWK"};
    for (const std::string& archive : oneEntry) {
        SCOPED_TRACE(archive);
        fs::remove_all(run / "out");
        fs::create_directories(run / "out");
        writeFile(run / "out" / "MESSAGES.DAT", "old");

        const RunResult result = pkunzip({"-o", archive, "out/"});

        expectReported(result, "pkunzip.exe");
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_EQ(tree(run / "out"), (std::vector<std::string>{"GOOD.DAT", "MESSAGES.DAT"}));
        EXPECT_EQ(readFile(run / "out" / "GOOD.DAT"), "good");
        EXPECT_EQ(readFile(run / "out" / "MESSAGES.DAT"), "old");
    }
}

// A bomb's data stops one byte past its size: under a file-size limit far below what it inflates
// to, the run still ends on the size, not on the limit.
TEST_F(PkunzipTest, EntryLongerThanItsSizeIsRefusedAtItsSize)
{
    makeLibzipArchive(run / "BOMB.QWK", {{"MESSAGES.DAT", std::string(16 << 20, '\0'), false}});
    understateSize(run / "BOMB.QWK", "MESSAGES.DAT", 100);
    fs::create_directories(run / "out");

    const RunResult result = pkunzip({"-o", "BOMB.QWK", "out/"}, 64 << 10);

    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.errors, "pkunzip.exe: cannot extract MESSAGES.DAT: its data is longer than its size\n");
    EXPECT_EQ(tree(run / "out"), std::vector<std::string>{});
}

// A spec that matches nothing gives exit code 11 and no word while another spec matched: a packet
// lacks files it may well lack. When none matched, one line names them all.
TEST_F(PkunzipTest, SpecThatMatchesNothingIsNamedOnlyWhenNoneMatched)
{
    makePacket("A.QWK");
    fs::create_directories(run / "out");

    const RunResult some = pkunzip({"-o", "A.QWK", "nothing.dat", "messages.dat", "NONE.*", "out/"});

    EXPECT_EQ(some.exitCode, 11);
    EXPECT_EQ(some.errors, "");
    EXPECT_EQ(tree(run / "out"), std::vector<std::string>{"MESSAGES.DAT"});

    const RunResult none = pkunzip({"-o", "A.QWK", "nothing.dat", "NONE.*", "out/"});

    EXPECT_EQ(none.exitCode, 11);
    EXPECT_EQ(none.errors, "pkunzip.exe: no entry of A.QWK matches nothing.dat, NONE.*\n");
    EXPECT_EQ(tree(run / "out"), std::vector<std::string>{"MESSAGES.DAT"});
}

TEST_F(PkunzipTest, StoredDirectoriesAreDroppedAndNamesOutsideTheTargetRefused)
{
    fs::create_directories(run / "a" / "b" / "out");
    makeLibzipArchive(run / "PATHS.ZIP", {{"SUB/", ""},
                                {"SUB/DEEP/A.DAT", "a"},
                                {"../../B.DAT", "b"},
                                {"/abs/C.DAT", "c"},
                                {"DOS\\D.DAT", "d"}});

    const RunResult result = runProgram("pkunzip.exe", {"../../PATHS.ZIP", "out/"}, run / "a" / "b", root / "captures");

    EXPECT_EQ(result.exitCode, 0) << result.errors;
    EXPECT_EQ(tree(run), (std::vector<std::string>{"PATHS.ZIP", "a", "a/b", "a/b/out", "a/b/out/A.DAT",
                                                   "a/b/out/B.DAT", "a/b/out/C.DAT", "a/b/out/D.DAT"}));
    EXPECT_EQ(readFile(run / "a" / "b" / "out" / "B.DAT"), "b");

    // An entry that names no file is named and skipped; the others are still extracted.
    for (const std::string name : {"SUB/..", "..", "SUB\\"}) {
        SCOPED_TRACE(name);
        cleanRun();
        fs::create_directories(run / "out");
        makeLibzipArchive(run / "BAD.ZIP", {{"GOOD.DAT", "g"}, {name, "x"}, {"LAST.DAT", "l"}});

        const RunResult bad = pkunzip({"-o", "BAD.ZIP", "out/"});

        EXPECT_EQ(bad.exitCode, 1);
        EXPECT_EQ(bad.errors, "pkunzip.exe: skipping entry " + name + ": no plain file can have that name here\n");
        EXPECT_EQ(tree(run), (std::vector<std::string>{"BAD.ZIP", "out", "out/GOOD.DAT", "out/LAST.DAT"}));
    }
}

// Each entry that lands on the name of an earlier one ignoring case is named with the first of
// them, which is kept, one line an entry, however many share the name; the others are extracted.
TEST_F(PkunzipTest, EntriesOfOneBaseNameAreEachReportedWithTheFirst)
{
    makeLibzipArchive(run / "SAME.ZIP", {{"A/X.DAT", "1"}, {"GOOD.DAT", "g"}, {"B/x.dat", "2"}, {"C/X.Dat", "3"}, {"Y.DAT", "y"}});
    fs::create_directories(run / "out");

    const RunResult result = pkunzip({"-o", "SAME.ZIP", "out/"});

    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.errors, "pkunzip.exe: skipping entry B/x.dat: A/X.DAT has the same name but for case\n"
                             "pkunzip.exe: skipping entry C/X.Dat: A/X.DAT has the same name but for case\n");
    EXPECT_EQ(tree(run / "out"), (std::vector<std::string>{"GOOD.DAT", "X.DAT", "Y.DAT"}));
    EXPECT_EQ(readFile(run / "out" / "X.DAT"), "1");
}

// Zip64 records, from Info-ZIP's forced ones and from more entries than the end record counts.
TEST_F(PkunzipTest, Zip64ArchivesExtract)
{
    const fs::path source = root / "packet-source";
    fs::create_directories(source);
    writeFile(source / "MESSAGES.DAT", messagesData);
    writeFile(source / "CONTROL.DAT", controlData);
    infoZip(source, quoted(run / "FORCED.QWK") + " -fz", "MESSAGES.DAT CONTROL.DAT");
    std::vector<Entry> many = {{"CONTROL.DAT", controlData}};
    for (int i = 1; i < 65536; ++i)
        many.push_back({std::to_string(i) + ".NDX", "\x01\x00\x00\x82\x01", true});
    many.push_back({"MESSAGES.DAT", messagesData});
    makeLibzipArchive(run / "MANY.QWK", many);

    for (const std::string archive : {"FORCED.QWK", "MANY.QWK"}) {
        SCOPED_TRACE(archive);
        fs::remove_all(run / "out");
        fs::create_directories(run / "out");

        const RunResult result = pkunzip({archive, "messages.dat", "control.dat", "out/"});

        EXPECT_EQ(result.exitCode, 0) << result.errors;
        EXPECT_EQ(tree(run / "out"), (std::vector<std::string>{"CONTROL.DAT", "MESSAGES.DAT"}));
        EXPECT_EQ(readFile(run / "out" / "MESSAGES.DAT"), messagesData);
    }
}

// Extracting into the archive's own directory, an entry of its name (in any case, under any
// folder) would take the archive's place: it is skipped, even with -o.
TEST_F(PkunzipTest, EntryNamedAsTheArchiveIsRefusedEvenWithO)
{
    makeLibzipArchive(run / "SELF.ZIP", {{"GOOD.DAT", "good"}, {"SUB/self.zip", "not the archive"}});
    const std::string before = readFile(run / "SELF.ZIP");

    const RunResult result = pkunzip({"-o", "SELF.ZIP"});

    expectReported(result, "pkunzip.exe");
    EXPECT_EQ(result.errors, "pkunzip.exe: skipping entry SUB/self.zip: it would replace SELF.ZIP\n");
    EXPECT_EQ(readFile(run / "SELF.ZIP"), before);
    EXPECT_EQ(tree(run), (std::vector<std::string>{"GOOD.DAT", "SELF.ZIP"}));
}

TEST_F(PkzipTest, CreatesDeflatedUpperCaseEntriesFromDirectoryPattern)
{
    for (const std::string spec : {"./!!!work.new/*.*", "!!!work.new\\*.*"}) {
        SCOPED_TRACE(spec);
        cleanRun();
        const fs::path work = run / "!!!work.new";
        fs::create_directories(work / "sub");
        writeFile(work / "messages.dat", messagesData);
        writeFile(work / "Control.Dat", controlData);
        writeFile(work / "000.ndx", "");
        writeFile(work / ".hidden", "h");
        const std::vector<std::string> sources = tree(work);

        const RunResult result = pkzip({"NEW.qwk", spec});

        EXPECT_EQ(result.exitCode, 0) << result.errors;
        EXPECT_EQ(result.errors, "");
        const std::map<std::string, Stored> entries = readZip(run / "NEW.qwk");
        ASSERT_EQ(entries.size(), 3u);
        EXPECT_EQ(entries.at("MESSAGES.DAT").data, messagesData);
        EXPECT_EQ(entries.at("CONTROL.DAT").data, controlData);
        EXPECT_EQ(entries.at("000.NDX").data, "");
        for (const auto& [name, stored] : entries)
            EXPECT_EQ(stored.method, ZIP_CM_DEFLATE) << name;
        EXPECT_TRUE(passesUnzipTest(run / "NEW.qwk"));
        EXPECT_EQ(tree(work), sources);
        EXPECT_EQ(tree(run).size(), sources.size() + 2);   // the work directory and NEW.qwk, no temporary file
    }
}

// The entries' records as libzip reads them, by their names as stored: what a kept entry must
// carry over unchanged.
struct Record {
    zip_uint32_t crc = 0;
    zip_uint64_t compressedSize = 0;
    time_t mtime = 0;
    zip_uint32_t attributes = 0;
    std::string raw;      // the stored bytes, deflated
    std::string extras;   // the extra fields, local and central, as libzip gives them (zip64 left out)
    std::string comment;

    bool operator==(const Record&) const = default;
};

std::map<std::string, Record> records(const fs::path& path)
{
    std::map<std::string, Record> found;
    int error = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_RDONLY, &error);
    EXPECT_NE(archive, nullptr) << path << ": " << error;
    if (archive == nullptr)
        return found;
    for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0); ++i) {
        const zip_uint64_t index = static_cast<zip_uint64_t>(i);
        zip_stat_t stat;
        zip_stat_index(archive, index, ZIP_FL_ENC_RAW, &stat);
        Record& record = found[stat.name];
        record.crc = stat.crc;
        record.compressedSize = stat.comp_size;
        record.mtime = stat.mtime;
        zip_uint8_t system = 0;
        zip_file_get_external_attributes(archive, index, 0, &system, &record.attributes);
        zip_uint32_t commentLength = 0;
        if (const char* comment = zip_file_get_comment(archive, index, &commentLength, ZIP_FL_ENC_RAW))
            record.comment.assign(comment, commentLength);
        for (const zip_flags_t where : {ZIP_FL_LOCAL, ZIP_FL_CENTRAL}) {
            for (zip_int16_t field = 0; field < zip_file_extra_fields_count(archive, index, where); ++field) {
                zip_uint16_t id = 0;
                zip_uint16_t length = 0;
                const zip_uint8_t* data = zip_file_extra_field_get(archive, index, static_cast<zip_uint16_t>(field),
                                                                   &id, &length, where);
                record.extras += std::to_string(id) + ":" + std::string(reinterpret_cast<const char*>(data), length) + ";";
            }
            record.extras += "|";
        }
        record.raw.resize(stat.comp_size);
        zip_file_t* file = zip_fopen_index(archive, index, ZIP_FL_COMPRESSED);
        EXPECT_EQ(zip_fread(file, record.raw.data(), stat.comp_size), static_cast<zip_int64_t>(stat.comp_size));
        zip_fclose(file);
    }
    zip_discard(archive);
    return found;
}

// Whoever wrote the old archive, an update replaces the entries of a source's name in any case
// and copies the others as they are stored: data, CRC, time, attributes and extra fields (such
// as Info-ZIP's time stamps and owners). The old archive is named in another case than the one
// pkzip.exe is given.
std::string archiveComment(const fs::path& path)
{
    int error = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_RDONLY, &error);
    EXPECT_NE(archive, nullptr) << path << ": " << error;
    if (archive == nullptr)
        return {};
    int length = 0;
    const char* comment = zip_get_archive_comment(archive, &length, ZIP_FL_ENC_RAW);
    std::string text = comment != nullptr ? std::string(comment, static_cast<std::size_t>(length)) : std::string();
    zip_discard(archive);
    return text;
}

// A board's notice in the archive's comment, and one entry's comment.
void addComments(const fs::path& path)
{
    int error = 0;
    zip_t* archive = zip_open(path.c_str(), 0, &error);
    ASSERT_NE(archive, nullptr) << error;
    const std::string notice = "Packed by the board\r\nCall again";
    ASSERT_EQ(zip_set_archive_comment(archive, notice.data(), static_cast<zip_uint16_t>(notice.size())), 0);
    const zip_int64_t door = zip_name_locate(archive, "DOOR.ID", 0);
    ASSERT_GE(door, 0);
    ASSERT_EQ(zip_file_set_comment(archive, static_cast<zip_uint64_t>(door), "the door", 8, 0), 0);
    ASSERT_EQ(zip_close(archive), 0) << zip_strerror(archive);
}

TEST_F(PkzipTest, UpdateReplacesEntriesIgnoringCaseAndKeepsTheOthers)
{
    const fs::path old = root / "old";
    fs::create_directories(old);
    writeFile(old / "control.dat", "old control");
    writeFile(old / "DOOR.ID", "door");
    writeFile(old / "TOREADER.EXT", std::string(5000, 'r'));
    struct Case {
        const char* writer;
        std::function<void()> make;
    };
    const std::vector<Case> cases = {
        {"Info-ZIP", [&] { infoZip(old, quoted(run / "new.QWK"), "control.dat DOOR.ID TOREADER.EXT"); }},
        // Without -X, Info-ZIP adds its time stamps and the files' owners in extra fields.
        {"Info-ZIP with extra fields", [&] {
             const std::string command =
                 "cd " + quoted(old) + " && zip -q " + quoted(run / "new.QWK") + " control.dat DOOR.ID TOREADER.EXT";
             ASSERT_EQ(std::system(command.c_str()), 0);
         }},
        // Written to a pipe, Info-ZIP puts each entry's CRC and sizes in a data descriptor after it.
        {"Info-ZIP through a pipe",
         [&] { infoZip(old, "- control.dat DOOR.ID TOREADER.EXT | cat >" + quoted(run / "new.QWK"), ""); }},
        {"libzip", [&] {
             makeLibzipArchive(run / "new.QWK", {{"control.dat", "old control"}, {"DOOR.ID", "door"},
                                       {"TOREADER.EXT", std::string(5000, 'r'), true}});
         }},
        {"pkzip.exe", [&] { EXPECT_EQ(pkzip({"new.QWK", old.string() + "/*.*"}).exitCode, 0); }},
        {"libzip, with comments", [&] {
             makeLibzipArchive(run / "new.QWK", {{"control.dat", "old control"}, {"DOOR.ID", "door"},
                                       {"TOREADER.EXT", std::string(5000, 'r'), true}});
             addComments(run / "new.QWK");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.writer);
        cleanRun();
        c.make();
        const std::map<std::string, Record> before = records(run / "new.QWK");
        const std::string commentBefore = archiveComment(run / "new.QWK");
        ASSERT_EQ(before.size(), 3u);
        fs::create_directories(run / "work");
        writeFile(run / "work" / "CONTROL.DAT", controlData);

        const RunResult result = pkzip({"-m", "NEW.qwk", "work/*.*"});

        EXPECT_EQ(result.exitCode, 0) << result.errors;
        EXPECT_EQ(tree(run), (std::vector<std::string>{"new.QWK", "work"}));
        const std::map<std::string, Stored> entries = readZip(run / "new.QWK");
        ASSERT_EQ(entries.size(), 3u);
        EXPECT_EQ(entries.at("CONTROL.DAT").data, controlData);
        EXPECT_EQ(entries.at("DOOR.ID").data, "door");
        EXPECT_EQ(entries.at("TOREADER.EXT").data, std::string(5000, 'r'));
        const std::map<std::string, Record> after = records(run / "new.QWK");
        for (const char* kept : {"DOOR.ID", "TOREADER.EXT"})
            EXPECT_TRUE(after.at(kept) == before.at(kept)) << kept;
        EXPECT_EQ(archiveComment(run / "new.QWK"), commentBefore);
        EXPECT_TRUE(passesUnzipTest(run / "new.QWK"));
    }
}

// The old archive behind a program (a self-extracting one, its offsets counting from the zip's
// own start): the entries kept carry their local extra fields over, as from any other archive.
TEST_F(PkzipTest, EntriesKeptFromAnArchiveBehindAProgramKeepTheirLocalFields)
{
    const fs::path old = root / "old";
    fs::create_directories(old);
    writeFile(old / "CONTROL.DAT", "old control");
    writeFile(old / "DOOR.ID", "door");
    // Without -X, Info-ZIP gives each entry local extra fields of its own (time stamps, owners).
    ASSERT_EQ(std::system(("cd " + quoted(old) + " && zip -q " + quoted(root / "plain.zip") + " CONTROL.DAT DOOR.ID")
                              .c_str()),
              0);
    const auto localExtra = [](std::string bytes, const std::string& name) {
        std::string extra;
        zipbytes::forEachRecord(bytes, name, [&](std::size_t, std::size_t local) {
            const std::size_t at = local + 30 + zipbytes::little(bytes, local + 26, 2);
            extra = bytes.substr(at, zipbytes::little(bytes, local + 28, 2));
        });
        return extra;
    };
    const std::string before = localExtra(readFile(root / "plain.zip"), "DOOR.ID");
    ASSERT_FALSE(before.empty());
    writeFile(run / "NEW.QWK", "MZ" + std::string(510, '\x90') + readFile(root / "plain.zip"));
    fs::create_directories(run / "work");
    writeFile(run / "work" / "CONTROL.DAT", controlData);

    const RunResult result = pkzip({"NEW.QWK", "work/CONTROL.DAT"});

    EXPECT_EQ(result.exitCode, 0) << result.errors;
    EXPECT_EQ(localExtra(readFile(run / "NEW.QWK"), "DOOR.ID"), before);
    EXPECT_EQ(readZip(run / "NEW.QWK").at("DOOR.ID").data, "door");
    EXPECT_TRUE(passesUnzipTest(run / "NEW.QWK"));
}

// Each entry is written as pkzip.exe wrote it on libzip, so readers see what they saw: made on
// Unix by 6.3, needing 2.0, no flag but UTF-8 for a name that reads as UTF-8, the file's mode as
// its Unix attributes (and DOS's read-only one), its time in local time to two seconds; the CRC
// and sizes in the local header, no data descriptor.
TEST_F(PkzipTest, EntriesCarryTheFilesModeAndTimeAndTheFieldsReadersKnow)
{
    struct Case {
        std::string name;
        std::string stored;
        std::uint32_t flags;
        fs::perms mode;
    };
    const std::vector<Case> cases = {
        {"messages.dat", "MESSAGES.DAT", 0, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read},
        {"\xc3\xa9t\xc3\xa9.dat", "\xc3\xa9T\xc3\xa9.DAT", 0x0800, fs::perms::owner_all},
        {"\xe9t\xe9.dat", "\xe9T\xe9.DAT", 0, fs::perms::owner_read},
    };
    fs::create_directories(run / "work");
    std::tm when{};
    when.tm_year = 2024 - 1900;
    when.tm_mon = 2;
    when.tm_mday = 5;
    when.tm_hour = 14;
    when.tm_min = 27;
    when.tm_sec = 31;
    when.tm_isdst = -1;
    const time_t written = std::mktime(&when);
    for (const Case& c : cases) {
        writeFile(run / "work" / c.name, "data of " + c.name);
        fs::permissions(run / "work" / c.name, c.mode);
        const timespec times[2] = {{written, 0}, {written, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, (run / "work" / c.name).c_str(), times, 0), 0);
    }

    const RunResult result = pkzip({"NEW.ZIP", "work/*.*"});

    ASSERT_EQ(result.exitCode, 0) << result.errors;
    EXPECT_TRUE(passesUnzipTest(run / "NEW.ZIP"));
    std::string bytes = readFile(run / "NEW.ZIP");
    const std::map<std::string, Record> found = records(run / "NEW.ZIP");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(found.count(c.stored), 1u);
        EXPECT_EQ(found.at(c.stored).mtime, written - 1);
        // A file its owner may not write is read-only for DOS too.
        const std::uint32_t readOnly = (c.mode & fs::perms::owner_write) == fs::perms::none ? 1 : 0;
        EXPECT_EQ(found.at(c.stored).attributes, ((0100000u | static_cast<std::uint32_t>(c.mode)) << 16) | readOnly);
        const bool present = zipbytes::forEachRecord(bytes, c.stored, [&](std::size_t central, std::size_t local) {
            EXPECT_EQ(zipbytes::little(bytes, central + 4, 2), 0x033Fu);   // Unix, 6.3
            EXPECT_EQ(zipbytes::little(bytes, central + 6, 2), 20u);
            EXPECT_EQ(zipbytes::little(bytes, central + 8, 2), c.flags);
            EXPECT_EQ(zipbytes::little(bytes, local + 4, 2), 20u);
            EXPECT_EQ(zipbytes::little(bytes, local + 6, 2), c.flags);
            EXPECT_EQ(zipbytes::little(bytes, local + 14, 4), found.at(c.stored).crc);
            EXPECT_EQ(zipbytes::little(bytes, local + 18, 4), found.at(c.stored).compressedSize);
            EXPECT_EQ(zipbytes::little(bytes, local + 22, 4), ("data of " + c.name).size());
        });
        EXPECT_TRUE(present);
    }
}

// Words at random in lines of text, as message text compresses.
std::string randomText(std::size_t count)
{
    static const char* const words[] = {"the ", "packet ", "of ", "message ", "board ", "reply ", "to ", "a ",
                                        "conference ", "QWK ", "mail ", "\r\n", "sysop ", "and ", "offline "};
    std::mt19937 generator(777);
    std::string text;
    while (text.size() < count)
        text += words[generator() % std::size(words)];
    text.resize(count);
    return text;
}

// Sets an environment variable for the programs the test runs, and removes it again.
class ScopedVariable {
public:
    ScopedVariable(const char* name, const std::string& value) : name_(name) { ::setenv(name, value.c_str(), 1); }
    ~ScopedVariable() { ::unsetenv(name_); }

private:
    const char* name_;
};

// Files are deflated in chunks of 128 KiB on several threads, several files in flight at once: the
// archive is byte for byte the same whatever their number, and every entry inflates to its file.
// The cases reach a last chunk of one byte, one that ends exactly at a chunk's end, data that does
// not shrink, more chunks than 16 threads keep in flight, and more files of every size (empty,
// small enough for the main thread, one chunk, a few) than chunks in flight.
TEST_F(PkzipTest, FilesAreTheSameArchiveOnAnyNumberOfThreads)
{
    const std::size_t chunk = 128 * 1024;
    struct Case {
        std::string title;
        std::map<std::string, std::string> files;
    };
    std::vector<Case> cases = {
        {"one byte past a chunk", {{"MESSAGES.DAT", randomText(chunk + 1)}, {"CONTROL.DAT", controlData}}},
        {"four whole chunks", {{"MESSAGES.DAT", randomText(4 * chunk)}, {"CONTROL.DAT", controlData}}},
        {"random bytes", {{"MESSAGES.DAT", randomBytes(5 * chunk + 999)}, {"CONTROL.DAT", controlData}}},
        {"40 chunks and a part", {{"MESSAGES.DAT", randomText(40 * chunk + 12345)}, {"CONTROL.DAT", controlData}}},
        {"40 files", {}},
    };
    const std::size_t sizes[] = {0, 1, 4095, 4096, 50000, chunk, chunk + 1, 3 * chunk + 7};
    for (std::size_t i = 0; i < 40; ++i)
        cases.back().files[std::to_string(100 + i) + ".NDX"] = randomText(sizes[i % std::size(sizes)]);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        cleanRun();
        fs::create_directories(run / "work");
        for (const auto& [name, data] : c.files)
            writeFile(run / "work" / name, data);
        std::string first;
        for (const char* threads : {"1", "2", "16"}) {
            SCOPED_TRACE(std::string(threads) + " threads");
            const ScopedVariable variable("ZORVAK_PKZIP_THREADS", threads);
            const std::string archive = std::string("T") + threads + ".ZIP";

            const RunResult result = pkzip({archive, "work/*.*"});

            ASSERT_EQ(result.exitCode, 0) << result.errors;
            const std::map<std::string, Stored> entries = readZip(run / archive);
            ASSERT_EQ(entries.size(), c.files.size());
            for (const auto& [name, data] : c.files) {
                ASSERT_EQ(entries.count(name), 1u) << name;
                EXPECT_EQ(entries.at(name).method, ZIP_CM_DEFLATE) << name;
                EXPECT_TRUE(entries.at(name).data == data) << name;
            }
            EXPECT_TRUE(passesUnzipTest(run / archive));
            const std::string bytes = readFile(run / archive);
            if (first.empty())
                first = bytes;
            else
                EXPECT_TRUE(bytes == first) << "differs from the archive made on one thread";
        }
    }
}

// The thread count the tests set is checked as an option is: a wrong one does nothing.
TEST_F(PkzipTest, WrongThreadCountIsAUsageError)
{
    writeFile(run / "MESSAGES.DAT", messagesData);
    for (const char* value : {"0", "17", "2x", "-1", "99999999999"}) {
        SCOPED_TRACE(value);
        const ScopedVariable variable("ZORVAK_PKZIP_THREADS", value);

        const RunResult result = pkzip({"NEW.ZIP", "MESSAGES.DAT"});

        EXPECT_EQ(result.exitCode, 2);
        EXPECT_EQ(result.errors,
                  std::string("pkzip.exe: ZORVAK_PKZIP_THREADS must be a number from 1 to 16, not ") + value + "\n");
        EXPECT_EQ(tree(run), std::vector<std::string>{"MESSAGES.DAT"});
    }
}

// More than 65,535 files (a packet whose messages lie in 65,536 conferences) take the zip64 end
// record and locator, which Info-ZIP and libzip read; updating such an archive reads them too.
TEST_F(PkzipTest, MoreThan65535FilesTakeTheZip64EndRecord)
{
    const fs::path work = run / "work";
    fs::create_directories(work);
    constexpr int count = 65537;
    for (int i = 1; i <= count; ++i)
        writeFile(work / (std::to_string(i) + ".NDX"), std::to_string(i));

    const RunResult packed = pkzip({"-m", "NEW.QWK", "work/*.*"});

    ASSERT_EQ(packed.exitCode, 0) << packed.errors;
    EXPECT_TRUE(fs::is_empty(work));
    EXPECT_TRUE(passesUnzipTest(run / "NEW.QWK"));
    const std::string bytes = readFile(run / "NEW.QWK");
    const std::size_t zip64End = bytes.rfind(std::string("PK\x06\x06", 4));
    ASSERT_NE(zip64End, std::string::npos);
    EXPECT_EQ(bytes.compare(bytes.size() - 22 - 20, 4, std::string("PK\x06\x07", 4)), 0);
    EXPECT_EQ(zipbytes::little(bytes, bytes.size() - 22 + 8, 2), 0xFFFFu);
    EXPECT_EQ(zipbytes::little(bytes, zip64End + 32, 4), static_cast<std::uint32_t>(count));

    writeFile(work / "65537.NDX", "replaced");
    writeFile(work / "CONTROL.DAT", controlData);
    const RunResult updated = pkzip({"NEW.QWK", "work/*.*"});

    ASSERT_EQ(updated.exitCode, 0) << updated.errors;
    EXPECT_TRUE(passesUnzipTest(run / "NEW.QWK"));
    int error = 0;
    zip_t* archive = zip_open((run / "NEW.QWK").c_str(), ZIP_RDONLY, &error);
    ASSERT_NE(archive, nullptr) << error;
    EXPECT_EQ(zip_get_num_entries(archive, 0), count + 1);
    for (const auto& [name, data] : std::map<std::string, std::string>{
             {"1.NDX", "1"}, {"65536.NDX", "65536"}, {"65537.NDX", "replaced"}, {"CONTROL.DAT", controlData}}) {
        SCOPED_TRACE(name);
        zip_file_t* file = zip_fopen(archive, name.c_str(), 0);
        ASSERT_NE(file, nullptr);
        std::string read(data.size() + 1, '\0');
        EXPECT_EQ(zip_fread(file, read.data(), read.size()), static_cast<zip_int64_t>(data.size()));
        read.resize(data.size());
        EXPECT_EQ(read, data);
        zip_fclose(file);
    }
    zip_discard(archive);
}

TEST_F(PkzipTest, MoveDeletesSourcesAfterSuccessAndNeverAfterFailure)
{
    const fs::path work = run / "work";
    auto fillWork = [&] {
        fs::remove_all(work);
        fs::create_directories(work);
        writeFile(work / "MESSAGES.DAT", messagesData);
        writeFile(work / "CONTROL.DAT", controlData);
    };

    fillWork();
    const RunResult moved = pkzip({"-m", "NEW.qwk", "work/*.*"});
    EXPECT_EQ(moved.exitCode, 0) << moved.errors;
    EXPECT_TRUE(fs::is_empty(work));
    EXPECT_EQ(readZip(run / "NEW.qwk").size(), 2u);
    EXPECT_TRUE(passesUnzipTest(run / "NEW.qwk"));

    struct Case {
        const char* what;
        std::vector<std::string> arguments;
        std::string oldArchive;   // empty: none
        rlim_t fileSizeLimit = RLIM_INFINITY;
        bool readOnlyRun = false;
    };
    std::string validArchive = readFile(run / "NEW.qwk");
    // An entry the update would keep, whose local header is not where its central record says.
    makeLibzipArchive(root / "DAMAGED.ZIP", {{"DOOR.ID", "door"}});
    std::string damagedArchive = readFile(root / "DAMAGED.ZIP");
    ASSERT_TRUE(zipbytes::forEachRecord(damagedArchive, "DOOR.ID",
                                        [&](std::size_t, std::size_t local) { damagedArchive[local] = 'X'; }));
    std::vector<Case> cases = {
        {"an existing file that is not a zip archive", {"-m", "NEW.qwk", "work/*.*"}, "not a zip\r\n"},
        {"an entry to keep that cannot be read", {"-m", "NEW.qwk", "work/*.*"}, damagedArchive},
        {"a spec that matches nothing", {"-m", "NEW.qwk", "work/*.*", "work/NONE.*"}, validArchive},
        {"a missing archive folder", {"-m", "none/NEW.qwk", "work/*.*"}, validArchive},
        {"a write failure", {"-m", "NEW.qwk", "work/*.*"}, validArchive, 64 * 1024},
        {"an unknown option", {"-x", "NEW.qwk", "work/*.*"}, validArchive},
    };
    // Root writes into a read-only folder anyway; the write failure above holds for root too.
    if (::geteuid() != 0)
        cases.push_back({"a read-only archive folder", {"-m", "NEW.qwk", "work/*.*"}, validArchive, RLIM_INFINITY, true});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fillWork();
        writeFile(work / "BIG.DAT", randomBytes(256 * 1024));   // beyond the size limit even deflated
        writeFile(run / "NEW.qwk", c.oldArchive);
        const std::vector<std::string> before = tree(run);
        if (c.readOnlyRun)
            fs::permissions(run, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                            fs::perm_options::remove);

        const RunResult result = pkzip(c.arguments, c.fileSizeLimit);

        fs::permissions(run, fs::perms::owner_write, fs::perm_options::add);
        expectReported(result, "pkzip.exe");
        EXPECT_EQ(tree(run), before);
        EXPECT_EQ(readFile(run / "NEW.qwk"), c.oldArchive);
        EXPECT_EQ(readFile(work / "MESSAGES.DAT"), messagesData);
    }
}

// Memory can run out anywhere under ulimit -v: in zlib, which reports it, or in the standard
// library, whose std::bad_alloc is reported as "not enough memory". At every limit a run that
// fails leaves no temporary file and the sources as they were; one that ends well has packed them.
TEST_F(PkzipTest, OutOfMemoryAnywhereLeavesNoTemporaryFile)
{
#ifdef ZORVAK_SANITIZED
    GTEST_SKIP() << "a sanitized program cannot start under a memory limit";
#endif
    const fs::path work = run / "work";
    const std::string messages = randomBytes(300 * 1024);
    int packed = 0;
    int failed = 0;
    int badAlloc = 0;
    // From the least memory in which the program starts (its usage error shows it runs), which
    // moves with its size and its libraries', to well above what packing needs, in steps of 50 KB.
    rlim_t low = 1024;
    rlim_t high = 256 * 1024;
    while (low < high) {
        const rlim_t middle = (low + high) / 2;
        if (pkzip({}, RLIM_INFINITY, middle * 1024).exitCode == 2)
            high = middle;
        else
            low = middle + 1;
    }
    for (rlim_t kilobytes = low; kilobytes <= low + 3000; kilobytes += 50) {
        SCOPED_TRACE(std::to_string(kilobytes) + " KB");
        fs::remove_all(work);
        fs::create_directories(work);
        writeFile(work / "MESSAGES.DAT", messages);
        writeFile(work / "CONTROL.DAT", controlData);
        fs::remove(run / "NEW.qwk");

        const RunResult result = pkzip({"-m", "NEW.qwk", "work/*.*"}, RLIM_INFINITY, kilobytes * 1024);

        if (result.exitCode == 0) {
            ++packed;
            EXPECT_EQ(tree(run), (std::vector<std::string>{"NEW.qwk", "work"}));
            EXPECT_EQ(readZip(run / "NEW.qwk")["MESSAGES.DAT"].data, messages);
            continue;
        }
        ++failed;
        if (result.errors == "pkzip.exe: not enough memory\n")
            ++badAlloc;
        EXPECT_EQ(tree(run), (std::vector<std::string>{"work", "work/CONTROL.DAT", "work/MESSAGES.DAT"}))
            << result.errors;
        EXPECT_EQ(readFile(work / "MESSAGES.DAT"), messages);
    }
    EXPECT_GT(packed, 0);
    // On Debian 12 the standard library meets the limit a few hundred KB above the start.
    EXPECT_GT(badAlloc, 0) << failed << " runs failed from " << low << " KB on, none saying it lacked memory";
}

// Sources are told apart by file and by stored name: a file that two specs reach (under its own
// name or through a hard link) is packed once, two files that would share a name stop the run,
// and an update replaces every old entry of that name whatever its case.
TEST_F(PkzipTest, SourcesAreOneEntryAFileAndTwoFilesOfOneNameAreRefused)
{
    struct Case {
        const char* what;
        std::vector<std::string> specs;
        std::vector<std::string> stored;   // empty: refused
        std::string refusal;
    };
    const std::vector<Case> cases = {
        {"one file named by two specs", {"work/*.*", "work/a.dat"}, {"A.DAT", "B.DAT"}, ""},
        {"a hard link under another name", {"work/*.*", "links/LINKED.DAT"}, {"A.DAT", "B.DAT"}, ""},
        {"two files of one name", {"work/*.*", "other/*.*"}, {}, "work/A.DAT and other/a.dat would both be stored as A.DAT"},
        {"a hard link to one source under the name of another", {"work/*.*", "links/B.DAT"}, {},
         "work/B.DAT and links/B.DAT would both be stored as B.DAT"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        cleanRun();
        fs::create_directories(run / "work");
        fs::create_directories(run / "other");
        fs::create_directories(run / "links");
        writeFile(run / "work" / "A.DAT", "first");
        writeFile(run / "work" / "B.DAT", "second");
        writeFile(run / "other" / "a.dat", "another first");
        fs::create_hard_link(run / "work" / "A.DAT", run / "links" / "LINKED.DAT");
        fs::create_hard_link(run / "work" / "A.DAT", run / "links" / "B.DAT");
        std::vector<std::string> arguments = {"-m", "NEW.qwk"};
        arguments.insert(arguments.end(), c.specs.begin(), c.specs.end());
        const std::vector<std::string> before = tree(run);

        const RunResult result = pkzip(arguments);

        if (c.stored.empty()) {
            expectReported(result, "pkzip.exe");
            EXPECT_EQ(result.errors, "pkzip.exe: " + c.refusal + "\n");
            EXPECT_EQ(tree(run), before);
            continue;
        }
        EXPECT_EQ(result.exitCode, 0) << result.errors;
        std::vector<std::string> names;
        for (const auto& [name, entry] : readZip(run / "NEW.qwk"))
            names.push_back(name);
        EXPECT_EQ(names, c.stored);
        EXPECT_EQ(readZip(run / "NEW.qwk").at("A.DAT").data, "first");
    }

    cleanRun();
    fs::create_directories(run / "work");
    writeFile(run / "work" / "CONTROL.DAT", controlData);
    makeLibzipArchive(run / "NEW.qwk", {{"control.dat", "old"}, {"Control.Dat", "older"}, {"DOOR.ID", "door"}});

    const RunResult update = pkzip({"NEW.qwk", "work/*.*"});

    EXPECT_EQ(update.exitCode, 0) << update.errors;
    const std::map<std::string, Stored> entries = readZip(run / "NEW.qwk");
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries.at("CONTROL.DAT").data, controlData);
    EXPECT_EQ(entries.at("DOOR.ID").data, "door");
}

TEST_F(PkzipTest, ArchiveAmongItsSourcesIsNotPackedIntoItself)
{
    fs::create_directories(run / "work");
    writeFile(run / "work" / "MESSAGES.DAT", messagesData);
    makeLibzipArchive(run / "work" / "OUT.ZIP", {{"DOOR.ID", "door"}});

    const RunResult result = pkzip({"-m", "work/OUT.ZIP", "work/*.*"});

    EXPECT_EQ(result.exitCode, 0) << result.errors;
    EXPECT_EQ(tree(run / "work"), std::vector<std::string>{"OUT.ZIP"});
    const std::map<std::string, Stored> entries = readZip(run / "work" / "OUT.ZIP");
    EXPECT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries.count("MESSAGES.DAT"), 1u);
    EXPECT_TRUE(passesUnzipTest(run / "work" / "OUT.ZIP"));
}

// Two readers that share no code with the archivers' own: Info-ZIP's unzip, which extracts the
// archive into a folder, and python's zipfile, which checks every entry's CRC and extracts too.
struct SecondReader {
    const char* name;
    const char* tool;
    std::string command;   // "%A": the archive, "%D": the folder to extract into
};

const std::vector<SecondReader>& secondReaders()
{
    static const std::vector<SecondReader> readers = {
        {"Info-ZIP", "unzip", "unzip -qq -o %A -d %D"},
        {"python", "python3",
         "python3 -c 'import sys, zipfile; z = zipfile.ZipFile(sys.argv[1]); "
         "assert z.testzip() is None; z.extractall(sys.argv[2])' %A %D"},
    };
    return readers;
}

bool toolPresent(const std::string& tool)
{
    return std::system(("command -v " + tool + " >/dev/null 2>&1").c_str()) == 0;
}

// Each file of the folder by name, with its bytes.
std::map<std::string, std::string> filesIn(const fs::path& directory)
{
    std::map<std::string, std::string> files;
    for (const fs::directory_entry& entry : fs::directory_iterator(directory))
        files[entry.path().filename().string()] = readFile(entry.path());
    return files;
}

// What pkzip.exe writes, new or kept from an old archive, reads the same in the second readers:
// data that crosses the writer's buffers, that does not shrink, that is empty; entries copied
// from an archive of Info-ZIP's with data descriptors, and from one of pkzip.exe's own.
TEST_F(PkzipTest, WhatItWritesReadsTheSameInInfoZipAndPython)
{
    std::vector<const SecondReader*> readers;
    for (const SecondReader& reader : secondReaders())
        if (toolPresent(reader.tool))
            readers.push_back(&reader);
    if (readers.empty())
        GTEST_SKIP() << "neither unzip nor python3 is installed";
    std::string text;
    for (int line = 0; text.size() < (300 << 10); ++line)
        text += "Message line " + std::to_string(line * 7919 % 1000) + " of the packet\r\n";
    const std::map<std::string, std::string> files = {
        {"MESSAGES.DAT", text}, {"RANDOM.BIN", randomBytes(200 << 10)}, {"ZEROS.BIN", std::string(70000, '\0')},
        {"EMPTY.TXT", ""}, {"CONTROL.DAT", controlData}};
    const fs::path work = root / "work";
    const fs::path old = root / "old";
    struct Case {
        const char* what;
        std::function<void()> make;   // leaves NEW.QWK in the run directory, holding `files`
    };
    const std::vector<Case> cases = {
        {"new", [&] { ASSERT_EQ(pkzip({"NEW.QWK", work.string() + "/*.*"}).exitCode, 0); }},
        {"kept from pkzip.exe's own", [&] {
             ASSERT_EQ(pkzip({"NEW.QWK", old.string() + "/*.*"}).exitCode, 0);
             ASSERT_EQ(pkzip({"NEW.QWK", (work / "CONTROL.DAT").string()}).exitCode, 0);
         }},
        {"kept from Info-ZIP's through a pipe", [&] {
             infoZip(old, "- * | cat >" + quoted(run / "NEW.QWK"), "");
             ASSERT_EQ(pkzip({"NEW.QWK", (work / "CONTROL.DAT").string()}).exitCode, 0);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        cleanRun();
        fs::remove_all(work);
        fs::remove_all(old);
        fs::create_directories(work);
        fs::create_directories(old);
        for (const auto& [name, data] : files) {
            writeFile(work / name, data);
            writeFile(old / name, name == "CONTROL.DAT" ? "an old CONTROL.DAT" : data);
        }
        c.make();
        for (const SecondReader* reader : readers) {
            SCOPED_TRACE(reader->name);
            const fs::path out = root / "second-reader";
            fs::remove_all(out);
            fs::create_directories(out);
            std::string command = reader->command;
            command.replace(command.find("%A"), 2, quoted(run / "NEW.QWK"));
            command.replace(command.find("%D"), 2, quoted(out));
            EXPECT_EQ(std::system(command.c_str()), 0) << command;
            EXPECT_TRUE(filesIn(out) == files);
        }
    }
}

// The real packets beside the project, when they are there.
fs::path realPackets()
{
    const char* source = std::getenv("ZORVAK_SOURCE");
    return source == nullptr ? fs::path() : fs::path(source) / ".." / "shared" / "real-packets";
}

TEST_F(ArchiverTest, RealPacketsExtractAndRepackAndTheBrokenOneFails)
{
    const fs::path packets = realPackets();
    if (packets.empty() || !fs::is_directory(packets))
        GTEST_SKIP() << "no real packets beside the project";
    struct Packet {
        const char* path;
        std::size_t messagesSize;
    };
    for (const Packet& packet : {Packet{"qwknet-demo1/DEMO1.QWK", 384}, Packet{"qwknet-multicnf/MULTICNF.QWK", 896},
                                 Packet{"vision3-testbbs/TESTBBS.QWK", 384}, Packet{"vision3-personal/VISION3.QWK", 640},
                                 Packet{"synchronet-hispamsx/HISPAMSX.qwk", 2103552}}) {
        SCOPED_TRACE(packet.path);
        cleanRun();
        const fs::path work = run / "!!!work.new";
        fs::create_directories(work);
        const std::string archive = (packets / packet.path).string();

        const RunResult messages = pkunzip({"-o", archive, "messages.dat", "./!!!work.new/"});
        const RunResult control = pkunzip({"-o", archive, "CONTROL.DAT", "./!!!work.new/"});

        ASSERT_EQ(messages.exitCode, 0) << messages.errors;
        ASSERT_EQ(control.exitCode, 0) << control.errors;
        const std::string extracted = readFile(work / "MESSAGES.DAT");
        EXPECT_EQ(extracted.size(), packet.messagesSize);
        EXPECT_EQ(readZip(archive).at("MESSAGES.DAT").data, extracted);

        const RunResult packed = pkzip({"-m", "NEW.qwk", "./!!!work.new/*.*"});

        EXPECT_EQ(packed.exitCode, 0) << packed.errors;
        EXPECT_TRUE(fs::is_empty(work));
        EXPECT_TRUE(passesUnzipTest(run / "NEW.qwk"));
        EXPECT_EQ(readZip(run / "NEW.qwk").at("MESSAGES.DAT").data, extracted);
    }

    // Already extracted, with lower-case names, in a folder we may only read.
    cleanRun();
    const RunResult loose = pkzip({"PCB.QWK", (packets / "pcboard15-extracted").string() + "/*.*"});
    EXPECT_EQ(loose.exitCode, 0) << loose.errors;
    const std::map<std::string, Stored> entries = readZip(run / "PCB.QWK");
    EXPECT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries.count("MESSAGES.DAT"), 1u);
    EXPECT_TRUE(passesUnzipTest(run / "PCB.QWK"));

    // Streams wrapped in zlib headers do not inflate.
    cleanRun();
    fs::create_directories(run / "!!!work.new");
    const RunResult broken =
        pkunzip({"-o", (packets / "broken-zlibwrapped" / "sample.qwk").string(), "messages.dat", "./!!!work.new/"});
    expectReported(broken, "pkunzip.exe");
    EXPECT_TRUE(fs::is_empty(run / "!!!work.new"));
}

} // namespace
