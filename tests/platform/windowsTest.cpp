// tests/platform/windowsTest.cpp
// The Windows host: children by CreateProcess and their status word, paths with drives, the environment.
#include "platform/childProgram.h"
#include "platform/dirSearch.h"
#include "platform/directories.h"
#include "platform/environment.h"
#include "platform/hostFiles.h"
#include "platform/interrupts.h"
#include "platform/ioStatus.h"
#include "platform/paths.h"
#include "tests/scratchDirectory.h"

#include "platform/unicodeText.h"

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <windows.h>

namespace {

// build/bin, where the stand-in child is.
std::filesystem::path binDir()
{
    const char* bin = std::getenv("ZORVAK_BIN");
    return bin != nullptr ? std::filesystem::path(bin) : std::filesystem::path(ZORVAK_BIN_DIR);
}

class WindowsChildTest : public ScratchDirectory {
protected:
    void SetUp() override
    {
        ScratchDirectory::SetUp();
        std::filesystem::create_directory("tools");
        std::filesystem::copy_file(binDir() / "windowsfake.exe", "tools/fake.exe");
    }
    void TearDown() override
    {
        portable::unsetVariable("ZORVAK_FAKE_ARGS");
        portable::unsetVariable("ZORVAK_FAKE_EXIT");
        ScratchDirectory::TearDown();
    }
};

// The words reach the child's argv as they were: "\" kept, a trailing "\" and a quote inside a
// word too, which the command line must protect from the child's runtime.
TEST_F(WindowsChildTest, ChildGetsTheWordsAsWrittenAndItsExitCodeComesBack)
{
    portable::setVariable("ZORVAK_FAKE_ARGS", root + "\\words.txt");
    portable::setVariable("ZORVAK_FAKE_EXIT", "7");
    const std::string arguments = "  -o\t a\\b.qwk  C:\\Work\\  say\"x\x01last ";
    std::uint16_t status = platform::runChild("TOOLS\\FAKE.EXE", arguments);
    EXPECT_EQ(status, 0x0007);
    EXPECT_EQ(readFile("words.txt"), "-o\na\\b.qwk\nC:\\Work\\\nsay\"x\nlast\n");
}

TEST_F(WindowsChildTest, StatusWordTellsHowTheChildEnded)
{
    writeFile("plain.txt", "not a program");
    struct Case {
        const char* program;
        const char* exitCode;
        std::uint16_t status;
    };
    const Case cases[] = {
        {"tools\\fake.exe", "0", 0x0000},
        {"tools/fake.exe", "255", 0x00FF},
        {"tools\\fake.exe", "0xC000013A", 0x0100}, // as Ctrl-C or Ctrl-Break ends a console program
        {"tools\\fake.exe", "0xC0000005", 0x0200}, // an access violation
        {"tools\\fake.exe", "256", 0x0200},        // no code DOS could hold
        {"missing.exe", "0", platform::childNotStarted},
        {"plain.txt", "0", platform::childNotStarted},
        {"", "0", platform::childNotStarted},
    };
    for (const Case& c : cases) {
        portable::setVariable("ZORVAK_FAKE_EXIT", c.exitCode);
        EXPECT_EQ(platform::runChild(c.program, ""), c.status) << c.program << " " << c.exitCode;
    }
}

class WindowsPathTest : public ScratchDirectory {};

TEST_F(WindowsPathTest, HostPathsTakeBothSeparatorsAndFullPathsKeepTheDrive)
{
    EXPECT_EQ(platform::hostPath("a/b\\C.QWK"), "a\\b\\C.QWK");
    const std::string here = std::filesystem::current_path().string();
    ASSERT_GE(here.size(), 3u);
    ASSERT_EQ(here[1], ':');
    const std::string drive = here.substr(0, 2);
    struct Case {
        std::string name;
        std::string full;
    };
    const Case cases[] = {
        {"new.qwk", here + "\\new.qwk"},
        {"sub/../New.Qwk", here + "\\New.Qwk"},
        {drive + "\\mail\\.\\in\\", drive + "\\mail\\in\\"},
        {drive + "/mail/x.qwk", drive + "\\mail\\x.qwk"},
        {"\\mail\\x.qwk", drive + "\\mail\\x.qwk"},
        {"", here + "\\"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(platform::expandFullPath(text::ScratchText(c.name)), c.full) << c.name;
}

// The names a search hands out with their attributes (the archive bit left out: it is Windows's
// own bookkeeping), or the status when it finds none.
std::vector<std::string> search(const std::string& pattern, std::uint8_t attributes, std::uint16_t& status)
{
    platform::SearchRecord record;
    std::vector<std::string> names;
    status = platform::findFirst(text::ScratchText(pattern), attributes, record);
    for (std::uint16_t next = status; next == 0; next = platform::findNext(record))
        names.push_back(record.name.str() + ":" + std::to_string(record.attributes & ~platform::attributeArchive));
    return names;
}

// Names ignore case on Windows itself; the DOS wildcards match long names only, never the short
// 8.3 names Windows keeps beside them ("*.qwk" must not find "e.qwkx" by its short "E~1.QWK").
TEST_F(WindowsPathTest, SearchMatchesLongNamesWithWindowsAttributes)
{
    for (const char* name : {"b.qwk", "A.QWK", "c.Qwk", "e.qwkx", "hidden.qwk", "r.qwk"})
        writeFile(name, "x");
    std::filesystem::create_directory("d.qwk");
    std::filesystem::create_directory("Sub");
    writeFile("Sub/Inner.QWK", "i");
    ::SetFileAttributesA("hidden.qwk", FILE_ATTRIBUTE_HIDDEN);
    ::SetFileAttributesA("r.qwk", FILE_ATTRIBUTE_READONLY);
    std::uint16_t status = 0;
    EXPECT_EQ(search("*.qwk", 0x21, status), (std::vector<std::string>{"A.QWK:0", "b.qwk:0", "c.Qwk:0", "r.qwk:1"}));
    EXPECT_EQ(search("*.QWK", 0x3F, status),
              (std::vector<std::string>{"A.QWK:0", "b.qwk:0", "c.Qwk:0", "d.qwk:16", "hidden.qwk:2", "r.qwk:1"}));
    EXPECT_EQ(search("sub\\*.qwk", 0x21, status), std::vector<std::string>{"Inner.QWK:0"});
    EXPECT_EQ(search(root + "\\SUB\\inner.qwk", 0x21, status), std::vector<std::string>{"Inner.QWK:0"});
    EXPECT_TRUE(search("*.zip", 0x21, status).empty());
    EXPECT_EQ(status, platform::errorNoMoreFiles);
    EXPECT_TRUE(search("missing\\*.qwk", 0x21, status).empty());
    EXPECT_EQ(status, platform::errorPathNotFound);
    ::SetFileAttributesA("r.qwk", FILE_ATTRIBUTE_NORMAL);
}

// The names in the current folder, as UTF-8.
std::vector<std::string> namesHere()
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator("."))
        names.push_back(platform::utf8Of(entry.path().filename().u16string()));
    std::sort(names.begin(), names.end());
    return names;
}

const std::string mail = "\xD0\x9F\xD0\xBE\xD1\x87\xD1\x82\xD0\xB0"; // Почта
const std::string umlauts = "\xC3\x84\xC3\xBC\xC3\xB6.DAT";            // Äüö.DAT

// Every call takes and gives UTF-8, so a name outside the ANSI code page is made, found, renamed
// and removed under its own name.
TEST_F(WindowsPathTest, NamesOutsideTheAnsiCodePagePassEveryCallUnchanged)
{
    platform::makeDirectory(text::ScratchText(mail));
    ASSERT_EQ(platform::takeIoStatus(), 0);
    platform::RecordFile file;
    platform::createRecordFile(file, text::ScratchText(mail + "\\" + umlauts), 1);
    ASSERT_EQ(platform::takeIoStatus(), 0);
    platform::writeRecords(file, "abc", 3);
    platform::closeRecordFile(file);
    std::uint16_t status = 0;
    EXPECT_EQ(search(mail + "\\*.dat", 0x21, status), std::vector<std::string>{umlauts + ":0"});
    EXPECT_EQ(platform::expandFullPath(text::ScratchText(mail + "\\" + umlauts)), root + "\\" + mail + "\\" + umlauts);
    platform::renameFile(text::ScratchText(mail + "\\" + umlauts), text::ScratchText(mail + "\\" + mail + ".DAT"));
    EXPECT_EQ(platform::takeIoStatus(), 0);
    EXPECT_EQ(std::filesystem::file_size(u8"\u041F\u043E\u0447\u0442\u0430/\u041F\u043E\u0447\u0442\u0430.DAT"), 3u);
    platform::deleteFile(text::ScratchText(mail + "\\" + mail + ".DAT"));
    platform::removeDirectory(text::ScratchText(mail));
    EXPECT_EQ(platform::takeIoStatus(), 0);
    EXPECT_TRUE(namesHere().empty());
}

// A stream, a device or a name Windows would cut reaches no file call: nothing is made or opened,
// and what such a name reaches shows as no plain file.
TEST_F(WindowsPathTest, NoDeviceOrStreamIsUsedAsAName)
{
    writeFile("NEW.QWK", "packet");
    for (const char* name : {"NEW.QWK:ads", "CON", "nul.qwk", "NEW.QWK.", "CONOUT$", "sub.\\x"}) {
        SCOPED_TRACE(name);
        platform::RecordFile file;
        platform::createRecordFile(file, name, 1);
        EXPECT_EQ(platform::takeIoStatus(), platform::errorPathNotFound);
        platform::makeDirectory(name);
        EXPECT_NE(platform::takeIoStatus(), 0);
        platform::renameFile("NEW.QWK", name);
        EXPECT_NE(platform::takeIoStatus(), 0);
        EXPECT_EQ(platform::checkHostName(name), ERROR_INVALID_NAME);
        platform::HostFile host;
        std::uint64_t size = 0;
        EXPECT_EQ(platform::openHostFileForReading(name, host, size), ERROR_INVALID_NAME);
        EXPECT_NE(platform::renameHostFile("NEW.QWK", name, true), 0);
        EXPECT_NE(platform::hostStatus(name).kind, platform::HostKind::regularFile);
        std::uint8_t attributes = 0;
        EXPECT_TRUE(!platform::queryAttributes(name, attributes) || attributes == platform::attributeSystem);
    }
    EXPECT_EQ(platform::hostStatus("CON").kind, platform::HostKind::other);
    EXPECT_EQ(namesHere(), std::vector<std::string>{"NEW.QWK"});
    EXPECT_EQ(readFile("NEW.QWK"), "packet");
}

// A read-only file shows as one to every look, and a delete leaves it.
TEST_F(WindowsPathTest, ReadOnlyFilesShowAsReadOnlyAndStay)
{
    writeFile("OLD.QWK", "old");
    ::SetFileAttributesW(L"OLD.QWK", FILE_ATTRIBUTE_READONLY);
    std::uint8_t attributes = 0;
    EXPECT_TRUE(platform::queryAttributes("old.qwk", attributes));
    EXPECT_EQ(attributes & platform::attributeReadOnly, platform::attributeReadOnly);
    platform::HostFile host;
    std::uint64_t size = 0;
    ASSERT_EQ(platform::openHostFileForReading("OLD.QWK", host, size), 0);
    platform::HostFileFacts facts;
    EXPECT_EQ(platform::hostFileFacts(host, facts), 0);
    EXPECT_EQ(facts.mode, 0100444);
    platform::closeHostFile(host);
    platform::deleteFile("OLD.QWK");
    EXPECT_EQ(platform::takeIoStatus(), platform::errorAccessDenied);
    EXPECT_EQ(platform::removeHostFile("OLD.QWK"), ERROR_ACCESS_DENIED);
    EXPECT_EQ(readFile("OLD.QWK"), "old");
    ::SetFileAttributesW(L"OLD.QWK", FILE_ATTRIBUTE_NORMAL);
}

// Archivers are looked for beside the running program first: its own folder.
TEST(WindowsEnvironmentTest, ProgramFoldersAreTheRunningProgramsOwnFolder)
{
    wchar_t path[MAX_PATH];
    const DWORD length = ::GetModuleFileNameW(nullptr, path, MAX_PATH);
    ASSERT_GT(length, 0u);
    const std::filesystem::path program(std::wstring(path, length));
    const std::string folders = platform::programFolders().str();
    EXPECT_EQ(folders, platform::utf8Of(program.parent_path().u16string()) + "\\");
}

// PATH as Windows reads it: double quotes around a folder are no part of its name; a folder
// whose quotes hold a ";" is left out rather than split.
TEST(WindowsEnvironmentTest, QuotedPathFoldersLoseTheirQuotes)
{
    const char* saved = std::getenv("PATH");
    const std::string before = saved != nullptr ? saved : "";
    struct Case {
        const char* path;
        const char* list;
    };
    const Case cases[] = {
        {"\"C:\\Program Files\\Zorvak\";C:\\bin", "C:\\Program Files\\Zorvak;C:\\bin"},
        {"C:\\a;\"C:\\b\\\";", "C:\\a;C:\\b\\;"},
        {"C:\\\"Program\" Files\\x", "C:\\Program Files\\x"},
        {"\"C:\\a;b\";C:\\c", "C:\\c"},
        {";;\"\";C:\\c", ";;;C:\\c"},
        {"\"C:\\open", "C:\\open"},
    };
    for (const Case& c : cases) {
        portable::setVariable("PATH", c.path);
        EXPECT_EQ(platform::environmentValue("PATH"), c.list) << c.path;
    }
    portable::setVariable("PATH", before);
}

TEST(WindowsEnvironmentTest, NamesIgnoreCaseAndPathStaysASemicolonList)
{
    portable::setVariable("PATH", "C:\\Zorvak;D:\\bin\\;.");
    portable::setVariable("ZvMixed", "Value");
    EXPECT_EQ(platform::environmentValue("path"), "C:\\Zorvak;D:\\bin\\;.");
    EXPECT_EQ(platform::environmentValue("zvmixed"), "Value");
    EXPECT_EQ(platform::environmentValue("ZVMIXED=Value"), "");
    portable::unsetVariable("ZvMixed");
}

TEST(WindowsInterruptsDeathTest, NothingPendingEndsNothing)
{
    EXPECT_EXIT(
        {
            platform::holdInterrupts();
            platform::endByInterrupt();
            std::_Exit(4);
        },
        ::testing::ExitedWithCode(4), "");
}

volatile LONG probeArrived = 0;

BOOL WINAPI probeHandler(DWORD)
{
    probeArrived = 1;
    return TRUE;
}

// True when a Ctrl-C sent to this console reaches this process (not so under wine when the
// output goes to files: there is no console to send it through).
bool consoleDeliversCtrlC()
{
    ::SetConsoleCtrlHandler(probeHandler, TRUE);
    if (::GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0))
        for (int i = 0; i < 50 && probeArrived == 0; ++i)
            ::Sleep(10);
    ::SetConsoleCtrlHandler(probeHandler, FALSE);
    return probeArrived != 0;
}

// A held Ctrl-C ends the program as Ctrl-C ends a console program, so its parent (Zorvak) sees
// the status word of an interrupted child.
TEST(WindowsInterruptsDeathTest, HeldCtrlCIsKeptUntilTheProgramEndsByIt)
{
    if (!consoleDeliversCtrlC())
        GTEST_SKIP() << "no console delivers Ctrl-C here (wine with the output in files)";
    EXPECT_EXIT(
        {
            platform::holdInterrupts();
            ::GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0);
            for (int i = 0; i < 200 && platform::pendingInterrupt() == 0; ++i)
                ::Sleep(10);
            if (platform::pendingInterrupt() != SIGINT)
                std::_Exit(2);
            platform::endByInterrupt();
            std::_Exit(3);
        },
        [](int status) { return status == static_cast<int>(0xC000013A); }, "");
}

} // namespace
