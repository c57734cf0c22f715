// tests/settings/configFileTest.cpp
// loadSettings: the defaults, the lines of zorvak.cfg and where the file is found.
#include "settings/configFile.h"

#include "platform/ioStatus.h"
#include "text/textUtilities.h"
#include "tests/settings/scratchDirectory.h"

#include "tests/portable.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <optional>
#include <string>

namespace {

// A personal name that is given is filled with blanks to 25 characters, so an empty value yields
// this text. No personal line at all leaves the name empty instead, and the tests keep the two
// apart.
const std::string blanks25(25, ' ');

// Tests here steer loadSettings only through the state of the process: the current directory,
// PATH, ZORVAK and the files on disk. The results are read back from settings::programSettings and
// settings::givenWorkPath, which the next load in the same test overwrites.
class ConfigFileTest : public ScratchDirectoryTest {
protected:
    std::string bin;

    // Both archivers along PATH, so every load resolves them; the scratch directory is the
    // current directory and holds whatever zorvak.cfg a test writes.
    void SetUp() override
    {
        // The base must run first. It saves the caller's PATH for TearDown and then points PATH at
        // a folder of its own, so a PATH set before this call would be overwritten and also taken
        // for the one to put back.
        ScratchDirectoryTest::SetUp();
        bin = root + "/bin";
        writeFile(bin + "/pkzip.exe", "");
        writeFile(bin + "/pkunzip.exe", "");
        ::setenv("PATH", bin.c_str(), 1);
    }

    // The expected form of a program found along PATH: the element stays as written and a
    // backslash joins the name to it, as in `<root>/bin\pkzip.exe`. The mixed separators are
    // intended.
    std::string onPath(const std::string& program) const { return bin + "\\" + program; }
};

TEST_F(ConfigFileTest, WithoutAFileTheDefaultsStandResolved)
{
    if (std::filesystem::exists("/zorvak.cfg"))
        GTEST_SKIP() << "/zorvak.cfg exists, so the root directory fallback would find it";
    settings::loadSettings();
    const settings::Settings& s = settings::programSettings;
    EXPECT_EQ(s.workPath.str(), ".\\");
    EXPECT_EQ(s.compress.program.str(), onPath("pkzip.exe"));
    EXPECT_EQ(s.compress.arguments.str(), "-m");
    EXPECT_EQ(s.decompress.program.str(), onPath("pkunzip.exe"));
    EXPECT_EQ(s.decompress.arguments.str(), "-o");
    // Without a personal line the name has length 0. It is not filled with blanks.
    EXPECT_EQ(s.personalName.str(), "");
}

// All cases load in one process, so each load has to start from the defaults again. The cases with
// CR, LF and CR LF line ends leave "B" and 24 blanks as the name, and the Ctrl-Z case after them
// expects an empty one.
TEST_F(ConfigFileTest, LinesSetTheSettingsByTheirKeys)
{
    // As a work path this fills all 255 characters, so no backslash can be added. The commands are
    // cut to the same total: "pkzip.exe " takes 10 characters and leaves 245 for arguments,
    // "pkunzip.exe " takes 12 and leaves 243. Blanks after the value do not count towards the
    // limit.
    const std::string long255(255, 'q');
    // The name holds 25 characters, so upper-casing keeps a to y and drops "z1234".
    const std::string name30 = "abcdefghijklmnopqrstuvwxyz1234";
    // Expected work paths end in a backslash added by the load: `workpath=one` gives `one\`. In
    // the case with a Ctrl-Z inside a line, the literal is split after \x1A because a hex escape
    // takes every hex digit that follows, and the "b" would become part of it.
    const struct {
        const char* title;
        std::string file;
        std::string workPath;
        std::string compressArguments;
        std::string decompressArguments;
        std::string personalName;
    } cases[] = {
        {"blanks around the key and the value, lower-cased", "  WorkPath = C:\\TEMP  \r\n",
         "c:\\temp\\", "-m", "-o", ""},
        {"comments, and a ';' inside a value", "; workpath=x\r\n   ;workpath=y\r\nworkpath=a;b\r\n",
         "a;b\\", "-m", "-o", ""},
        {"only the first '=' splits", "workpath=c:\\a=b\r\n", "c:\\a=b\\", "-m", "-o", ""},
        {"a later line wins", "workpath=one\r\nworkpath=two\r\n", "two\\", "-m", "-o", ""},
        {"the whole command text, lower-cased",
         "compress=PKZIP.EXE -M -P\r\ndecompress = pkunzip.exe  -o -x \r\n", ".\\", "-m -p",
         "-o -x", ""},
        {"personal name upper-cased and filled", "personal=John Smith\r\n", ".\\", "-m", "-o",
         "JOHN SMITH" + std::string(15, ' ')},
        {"personal name of 30 characters", "personal=" + name30 + "\r\n", ".\\", "-m", "-o",
         "ABCDEFGHIJKLMNOPQRSTUVWXY"},
        {"empty personal name", "personal=\r\n", ".\\", "-m", "-o", blanks25},
        {"personal name of blanks only", "personal =    \r\n", ".\\", "-m", "-o", blanks25},
        {"bytes from 0x80 keep their case", "personal=j\xF6rg \xC4\r\n", ".\\", "-m", "-o",
         "J\xF6RG \xC4" + std::string(19, ' ')},
        {"keys that are no key words", "work path=x\r\nworkpaths=x\r\nworkpath\t=x\r\n=x\r\n", ".\\",
         "-m", "-o", ""},
        {"a key word alone", "workpath\r\ncompress\r\ndecompress\r\npersonal\r\n", ".\\", "-m", "-o",
         ""},
        {"empty lines", "\r\n\r\n   \r\npersonal=a\r\n\r\n", ".\\", "-m", "-o",
         "A" + std::string(24, ' ')},
        // Their lines are longer than 255 characters: the values are taken whole from them.
        {"values of 255 characters",
         "workpath=" + long255 + "\r\ncompress = pkzip.exe " + long255.substr(10) + "\r\ndecompress=pkunzip.exe " +
             long255.substr(12) + "   \r\n",
         long255, long255.substr(10), long255.substr(12), ""},
        {"CR-only line ends", "workpath=a\rpersonal=b\r", "a\\", "-m", "-o",
         "B" + std::string(24, ' ')},
        {"LF-only line ends", "workpath=a\npersonal=b\n", "a\\", "-m", "-o",
         "B" + std::string(24, ' ')},
        {"CR LF line ends, no line end at the end", "workpath=a\r\npersonal=b", "a\\", "-m", "-o",
         "B" + std::string(24, ' ')},
        {"nothing after a Ctrl-Z", "workpath=a\r\n\x1Aworkpath=b\r\npersonal=c\r\n", "a\\", "-m",
         "-o", ""},
        {"a Ctrl-Z inside a line", "workpath=a\x1A" "b\r\npersonal=c\r\n", "a\\", "-m", "-o", ""},
        // The characters past the 255th must neither reach the line nor come back as one.
        {"a line of 300 characters",
         std::string(255, 'x') + "workpath=lost" + std::string(32, 'y') + "\r\npersonal=next\r\n", ".\\",
         "-m", "-o",
         "NEXT" + std::string(21, ' ')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        writeFile("zorvak.cfg", c.file);
        settings::loadSettings();
        const settings::Settings& s = settings::programSettings;
        EXPECT_EQ(s.workPath.str(), c.workPath);
        // The program is the same in every case, also where the file writes PKZIP.EXE: the command
        // is lower-cased before it is looked up.
        EXPECT_EQ(s.compress.program.str(), onPath("pkzip.exe"));
        EXPECT_EQ(s.compress.arguments.str(), c.compressArguments);
        EXPECT_EQ(s.decompress.program.str(), onPath("pkunzip.exe"));
        EXPECT_EQ(s.decompress.arguments.str(), c.decompressArguments);
        EXPECT_EQ(s.personalName.str(), c.personalName);
        // Even the value of 255 characters counts as fitting, although no backslash could be added
        // to it.
        EXPECT_TRUE(settings::givenWorkPath.fits);
        EXPECT_EQ(platform::ioStatus, 0);
    }
}

// A value cut to fit would name another path or program. A command stops the load before either
// archiver is resolved; the work path is only marked, as -d may still replace it; a later line
// that fits wins over one that does not.
TEST_F(ConfigFileTest, ValuesThatDoNotFitAreNamedAsWritten)
{
    // The prefix has 8 characters and 248 more follow, which makes 256, one more than a text
    // holds. The mixed case shows whether a value is reported as written or lower-cased.
    const std::string long256 = "C:\\Work\\" + std::string(248, 'Q');   // 256 characters
    const std::string command256 = "PkZip.exe " + std::string(246, 'M');
    // The long commands are checked before any program is looked up, so a compress program that
    // does not exist does not hide a decompress command that is too long. Among the long ones
    // compress is named first, whatever the order of the lines. Blanks after the value are not
    // part of the name that is reported.
    const struct {
        const char* title;
        std::string file;
        std::string named;   // empty: the load ends well
    } cases[] = {
        {"compress", "compress=" + command256 + "\r\n", command256},
        {"decompress, even with compress missing", "compress=nozip.exe\r\ndecompress = " + command256 + "  \r\n",
         command256},
        {"compress first", "decompress=" + command256 + "x\r\ncompress=" + command256 + "\r\n", command256},
        {"a later line that fits", "compress=" + command256 + "\r\ncompress=pkzip.exe -m\r\n", ""},
        {"the work path", "workpath=" + long256 + "\r\n", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        writeFile("zorvak.cfg", c.file);
        // The load that ends the program runs in the child process of the death test, so it leaves
        // the settings of this process as they were.
        if (!c.named.empty()) {
            expectProgramEnd([] { settings::loadSettings(); }, portable::consoleLineEnd + "Error: name too long, " + c.named + "." + portable::consoleLineEnd);
            continue;
        }
        settings::loadSettings();
        EXPECT_EQ(settings::programSettings.compress.program.str(), onPath("pkzip.exe"));
    }
    // These checks after the loop read what the last case left behind, so the work path case has
    // to stay last in the table.
    EXPECT_FALSE(settings::givenWorkPath.fits);
    EXPECT_EQ(settings::givenWorkPath.text, long256);
    // The setting itself holds the first 255 characters, lower-cased and without a final
    // backslash, while givenWorkPath.text above keeps all 256 as written.
    EXPECT_EQ(settings::programSettings.workPath.str(), text::lowerCase(text::ScratchText(long256.substr(0, 255))).str());
}

TEST_F(ConfigFileTest, ConfiguredArchiversAreResolved)
{
    // The file names are in lower case because the command is lower-cased first. Both programs lie
    // under the current directory and not in bin, so they are found by the name as written, before
    // PATH is searched.
    writeFile("tools/myzip.exe", "");
    writeFile("myunzip.exe", "");
    writeFile("zorvak.cfg", "compress = TOOLS\\MyZip.exe -A\r\ndecompress=myunzip.exe\r\n");
    settings::loadSettings();
    const settings::Settings& s = settings::programSettings;
    EXPECT_EQ(s.compress.program.str(), "tools\\myzip.exe");
    EXPECT_EQ(s.compress.arguments.str(), "-a");
    EXPECT_EQ(s.decompress.program.str(), "myunzip.exe");
    // A configured command replaces the default as a whole: without arguments of its own it does
    // not inherit "-o".
    EXPECT_EQ(s.decompress.arguments.str(), "");
}

// The current directory is tried first, then ZORVAK, and PATH only when ZORVAK is unset or empty.
// A ZORVAK that leads to no file ends the search: with "../Config/Empty" the defaults stand,
// although PATH holds a zorvak.cfg.
TEST_F(ConfigFileTest, TheFileIsFoundHereThenByZorvakThenAlongPath)
{
    // Each candidate file names itself in the work path; mixed case shows the lower-cased
    // PATH result still reaches the file.
    const std::string config = root + "/Config";
    const std::string pathDir = root + "/PathDir";
    writeFile(config + "/zorvak.cfg", "workpath=from-zorvak\r\n");
    writeFile(config + "/old.zorvak.cfg", "workpath=from-old\r\n");
    // This file exists at the very path that one case puts in ZORVAK, and it still must not be
    // taken.
    writeFile(config + "/Upper/ZORVAK.CFG", "workpath=from-upper\r\n");
    makeDirectory(config + "/Empty");
    writeFile(pathDir + "/zorvak.cfg", "workpath=from-path\r\n");
    makeDirectory(root + "/DirsOnly/zorvak.cfg");
    // Two folders that differ only in case, so the scratch directory must lie on a case-sensitive
    // file system. PATH names Twin, but the path found is lower-cased and the file in twin is the
    // one read.
    writeFile(root + "/Twin/zorvak.cfg", "workpath=from-twin\r\n");
    writeFile(root + "/twin/zorvak.cfg", "workpath=from-lower-twin\r\n");
    // Holds no zorvak.cfg, so cases that start here get past the current directory. The relative
    // ZORVAK values are written as seen from this folder or from "here".
    makeDirectory("work");
    writeFile("here/zorvak.cfg", "workpath=from-here\r\n");
    const struct {
        const char* title;
        const char* directory;  // the current directory, under the scratch directory
        // No value means the variable is removed, while an empty string means it is set to
        // nothing. Both must lead on to PATH.
        std::optional<std::string> zorvak;
        std::string path;
        std::string workPath;
    } cases[] = {
        {"the current directory wins", "here", "../Config", bin + ":" + pathDir, "from-here\\"},
        {"ZORVAK names the directory", "work", "../Config", bin + ":" + pathDir, "from-zorvak\\"},
        {"ZORVAK with a final backslash", "work", "..\\Config\\", bin, "from-zorvak\\"},
        {"ZORVAK with a final slash", "work", "../Config/", bin, "from-zorvak\\"},
        {"ZORVAK as an absolute path", "work", config, bin, "from-zorvak\\"},
        {"ZORVAK names the file", "work", "../Config/zorvak.cfg", bin, "from-zorvak\\"},
        {"ZORVAK names another file", "work", "../Config/old.zorvak.cfg", bin, "from-old\\"},
        {"ZORVAK in upper case finds nothing", "work", "../Config/Upper/ZORVAK.CFG",
         bin + ":" + pathDir, ".\\"},
        {"ZORVAK without the file finds nothing", "work", "../Config/Empty", bin + ":" + pathDir,
         ".\\"},
        {"along PATH", "work", std::nullopt, bin + ":" + pathDir, "from-path\\"},
        {"an empty ZORVAK counts as not set", "work", "", bin + ":" + pathDir, "from-path\\"},
        {"PATH passes over a directory named zorvak.cfg", "work", std::nullopt,
         bin + ":" + root + "/DirsOnly:" + pathDir, "from-path\\"},
        {"the path found is lower-cased", "work", std::nullopt, bin + ":" + root + "/Twin",
         "from-lower-twin\\"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        std::filesystem::current_path(at(c.directory));
        // Each case sets or removes the variable, so no value is carried over from the case before
        // it.
        if (c.zorvak)
            ::setenv("ZORVAK", c.zorvak->c_str(), 1);
        else
            ::unsetenv("ZORVAK");
        ::setenv("PATH", c.path.c_str(), 1);
        settings::loadSettings();
        EXPECT_EQ(settings::programSettings.workPath.str(), c.workPath);
    }
}

// A file the trust rule refuses counts as not there: the search goes on to the next one.
TEST_F(ConfigFileTest, AFileTheTrustRuleRefusesIsPassedOverAsIfAbsent)
{
    const std::string pathDir = root + "/PathDir";
    // The file that every case must end up with. Each refused file names another work path, so a
    // wrong pick shows in the failure.
    writeFile(pathDir + "/zorvak.cfg", "workpath=from-path\r\n");
    writeFile("group/zorvak.cfg", "workpath=from-group\r\n");
    ::chmod(at("group/zorvak.cfg").c_str(), 0664);
    // The opposite of the group case: here the folder is writable by the group, and that alone
    // must rule out the file.
    writeFile("teamDir/zorvak.cfg", "workpath=from-team\r\n");
    ::chmod(at("teamDir").c_str(), 0775);
    // With nothing in the current directory the search reaches PATH, where teamDir comes first and
    // has to be passed over for PathDir.
    makeDirectory("empty");
    makeDirectory("cmdline");
    std::filesystem::create_symlink("/proc/self/cmdline", at("cmdline/zorvak.cfg"));
    writeFile("saved/zorvak.cfg", "workpath=from-download\r\n");
    const char url[] = "https://example.invalid/zorvak.cfg";
    // The length leaves out the final zero byte. Not every file system takes user attributes;
    // where the call fails the file carries no mark and would be loaded like any other, so the
    // loop skips that case.
    const bool marks = ::setxattr(at("saved/zorvak.cfg").c_str(), "user.xdg.origin.url", url, sizeof url - 1, 0) == 0;
    const struct {
        const char* title;
        const char* directory;
        std::string path;
    } cases[] = {
        {"writable by group", "group", bin + ":" + pathDir},
        {"in a folder writable by group", "teamDir", bin + ":" + pathDir},
        {"along PATH in a folder writable by group", "empty", root + "/teamDir:" + pathDir + ":" + bin},
        {"a link to the command line", "cmdline", bin + ":" + pathDir},
        {"marked as downloaded", "saved", bin + ":" + pathDir},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        if (!marks && std::string(c.directory) == "saved") {
            std::cout << "skipped, no user extended attributes under " << root << ": " << c.title << "\n";
            continue;
        }
        std::filesystem::current_path(at(c.directory));
        ::setenv("PATH", c.path.c_str(), 1);
        settings::loadSettings();
        EXPECT_EQ(settings::programSettings.workPath.str(), "from-path\\");
    }
}

TEST_F(ConfigFileTest, AFileThatCannotBeReadLeavesTheDefaultsAndNoPendingError)
{
    makeDirectory("dir/zorvak.cfg");
    writeFile("locked/zorvak.cfg", "workpath=locked\r\n");
    ::chmod(at("locked/zorvak.cfg").c_str(), 0);
    for (const char* directory : {"dir", "locked"}) {
        SCOPED_TRACE(directory);
        if (std::string(directory) == "locked" && ::geteuid() == 0) {
            // Refused access cannot be produced for root.
            continue;
        }
        std::filesystem::current_path(at(directory));
        // Cleared before each load, so that a status left from earlier cannot be mistaken for one
        // that the load leaves pending.
        platform::ioStatus = 0;
        ::testing::internal::CaptureStdout();
        // Output is captured around the load because an unreadable file must be passed over
        // silently, without a message.
        settings::loadSettings();
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
        EXPECT_EQ(settings::programSettings.workPath.str(), ".\\");
        EXPECT_EQ(settings::programSettings.compress.program.str(), onPath("pkzip.exe"));
        EXPECT_EQ(platform::ioStatus, 0);
    }
}

TEST_F(ConfigFileTest, AnArchiverThatCannotBeFoundEndsTheProgram)
{
    // An empty command replaces the default and then finds no program. "pkunzip" fails although
    // pkunzip.exe is on PATH, since no extension is added. With both programs missing the message
    // still appears once.
    const struct {
        const char* title;
        const char* file;
    } cases[] = {
        {"compress missing", "compress=nozip.exe -m\r\n"},
        {"decompress missing", "decompress=nounzip.exe -o\r\n"},
        {"both missing", "compress=nozip.exe\r\ndecompress=nounzip.exe\r\n"},
        {"an empty command", "compress=\r\n"},
        {"the program without its extension", "decompress=pkunzip -o\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        writeFile("zorvak.cfg", c.file);
        expectProgramEnd([] { settings::loadSettings(); }, archiverNotFoundOutput);
    }
}

} // namespace
