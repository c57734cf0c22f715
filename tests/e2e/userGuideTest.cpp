// tests/e2e/userGuideTest.cpp
// What the README and the manual page tell a user: the commands run, the install works.
#include "tests/e2e/harness.h"

#include <gtest/gtest.h>

#include <sstream>

namespace e2e {
namespace {

// Checks the documentation by doing what it says. The shell blocks of the README and the reference
// are sorted into script files and one long session, which then runs under sh in a scratch home
// directory holding two example packets; the console, the files left behind and the merged
// messages are compared with what is expected. A second test installs the build under a scratch
// prefix, merges with that prefix alone on PATH and renders the installed manual page. The two
// tests share only the harness, each working in its own scratch directory.
struct ReadmeCommands {
    std::map<std::string, std::string> scripts; // blocks that begin with "#!": name -> text
    std::string session;                        // every other sh block, in order
};

// The ```sh blocks of the README and then of the reference, as a user would type them or save them.
ReadmeCommands readmeCommands()
{
    // The two texts are joined with nothing between them, so README.md has to end with a line end,
    // or the first line of the reference would be glued to its last.
    std::istringstream readme(readFile(sourceDir() / "README.md") + readFile(sourceDir() / "doc" / "reference.md"));
    ReadmeCommands commands;
    std::string line;
    bool inBlock = false;
    std::string block;
    while (std::getline(readme, line)) {
        const std::size_t indent = line.find_first_not_of(' ');
        // A blank line has no first non-blank character, and substr(npos) would throw, so it
        // becomes an empty string. Only leading blanks go, which lets a fence or command indented
        // under a list item count like one at the margin.
        const std::string trimmed = indent == std::string::npos ? "" : line.substr(indent);
        if (!inBlock && trimmed == "```sh") {
            inBlock = true;
            block.clear();
        } else if (inBlock && trimmed == "```") {
            inBlock = false;
            // rfind with position 0 looks only at the start of the block, so a "#!" further down
            // does not turn a session into a script.
            if (block.rfind("#!", 0) == 0) {
                // The second line names the script: "# zunzip [-o] ...".
                const std::size_t nameStart = block.find("\n# ") + 3;
                // The name runs from behind "# " to the next blank: "# zunzip [-o] ..." gives
                // "zunzip". A script block therefore needs that second line, with a blank after
                // the name.
                const std::string name = block.substr(nameStart, block.find(' ', nameStart) - nameStart);
                commands.scripts[name] = block;
            } else {
                // Session blocks are joined in document order, so a later block can use files and
                // variables that an earlier one made.
                commands.session += block;
            }
        } else if (inBlock) {
            block += trimmed + "\n";
        }
    }
    // EXPECT and not ASSERT, because a fatal assertion returns without a value and does not
    // compile in a function that returns one.
    EXPECT_FALSE(inBlock) << "a README code block is not closed";
    return commands;
}

TEST(UserGuideTest, ReadmeCommandsRunAsTheReadmeSays)
{
    const ReadmeCommands commands = readmeCommands();
    // Scripts are keyed by name, so two blocks with the same name would count once and fail here,
    // before anything runs.
    ASSERT_EQ(commands.scripts.size(), 2u);
    ASSERT_FALSE(commands.session.empty());

    Scratch scratch;
    const fs::path home = scratch / "home";
    fs::create_directories(home / "mail");
    fs::create_directories(home / "bin");
    for (const auto& [name, body] : commands.scripts) {
        writeFile(home / "bin" / name, body);
        // The session calls the scripts by name, which needs the execute bit; the bits are added
        // to those the new file already has.
        fs::permissions(home / "bin" / name, fs::perms::owner_all, fs::perm_options::add);
    }
    const std::string alpha = readFile(sourceDir() / "examples" / "ALPHA.QWK");
    const std::string beta = readFile(sourceDir() / "examples" / "BETA.QWK");
    writeFile(home / "mail" / "MYBBS.QWK", alpha);
    writeFile(home / "mail" / "MYBBS2.QWK", beta);

    // With -e the shell stops at the first command whose failure the session does not handle
    // itself, so a broken command cannot hide behind later ones. On PATH the documented scripts
    // come first, then the built programs, then the system's tools. HOME points into the scratch
    // directory, so "~" stays inside it.
    const RunResult result = run("/bin/sh", {"sh", "-e", "-c", commands.session}, home,
                                 {"HOME=" + home.string(),
                                  "PATH=" + (home / "bin").string() + ":" + binDir().string() + ":/usr/bin:/bin"});
    ASSERT_EQ(result.exitCode, 0) << result.out << result.err;

    // The walk-through's packets; the failure, with its reason, and the run right after it that merges.
    const fs::path mail = home / "mail";
    for (const char* packet : {"BOTH.qwk", "ALL.qwk", "VIAZIP.qwk"})
        EXPECT_TRUE(fs::exists(mail / packet)) << packet;
    EXPECT_NE(result.err.find(fatalLine("Error extracting CONTROL.DAT file from mail packet, NOSUCH.QWK.")
                              + "NOSUCH.QWK: no such file." + eol),
              std::string::npos)
        << result.err;
    // The session itself prints the status of the run that fails; its own exit code stays 0.
    EXPECT_NE(result.out.find("exit code 1\n"), std::string::npos) << result.out;
    EXPECT_EQ(result.err.find("Error creating temporary work directory"), std::string::npos) << result.err;
    // The console the README shows for the first merge is the one it gives.
    const std::string shown = summaryLineOf("BOTH.qwk", mail / "BOTH.qwk", 2);
    EXPECT_NE(result.out.find(banner + boardsNote({mail / "MYBBS.QWK", mail / "MYBBS2.QWK"}) + indexLine + shown),
              std::string::npos)
        << result.out;
    // The leading line end is cut off, so the match does not depend on what precedes the line in
    // the README.
    EXPECT_NE(readFile(sourceDir() / "README.md").find(shown.substr(eol.size())), std::string::npos) << shown;
    // The exact list also shows that the failed run left no packet and that no work folder stayed
    // behind.
    EXPECT_EQ(listDirectory(mail), (std::vector<std::string>{"ALL.qwk", "BOTH.qwk", "MYBBS.QWK", "MYBBS2.QWK",
                                                             "VIAZIP.qwk"}));
    EXPECT_EQ(readFile(mail / "MYBBS.QWK"), alpha);
    EXPECT_EQ(readFile(mail / "MYBBS2.QWK"), beta);

    // The same merge through Info-ZIP's front ends gives the same messages.
    EXPECT_EQ(zipEntry(mail / "VIAZIP.qwk", "MESSAGES.DAT"), zipEntry(mail / "BOTH.qwk", "MESSAGES.DAT"));
    EXPECT_EQ(zipEntry(mail / "ALL.qwk", "MESSAGES.DAT"), zipEntry(mail / "BOTH.qwk", "MESSAGES.DAT"));
}

TEST(UserGuideTest, InstalledProgramsMergeWithOnlyThePrefixOnPath)
{
    Scratch scratch;
    const fs::path prefix = scratch / "prefix";
    // The directory above binDir() is the build tree that cmake --install reads, so the project
    // must be built before this test runs.
    const RunResult install = run(ZORVAK_CMAKE_COMMAND, {"cmake", "--install", binDir().parent_path().string(),
                                                         "--prefix", prefix.string()},
                                  scratch.root, {"PATH=/usr/bin:/bin"});
    ASSERT_EQ(install.exitCode, 0) << install.out << install.err;
    for (const char* program : {"zorvak", "pkunzip.exe", "pkzip.exe"})
        EXPECT_TRUE(fs::exists(prefix / "bin" / program)) << program;

    fs::create_directory(scratch / "mail");
    writeFile(scratch / "mail" / "A.QWK", readFile(sourceDir() / "examples" / "ALPHA.QWK"));
    writeFile(scratch / "mail" / "B.QWK", readFile(sourceDir() / "examples" / "BETA.QWK"));
    // No system folder is on PATH, so an archiver that the install forgot cannot be replaced by
    // one of the machine's own.
    const RunResult merge = run(prefix / "bin" / "zorvak", {"zorvak", "NEW", "A.QWK", "B.QWK"}, scratch / "mail",
                                {"PATH=" + (prefix / "bin").string()});
    EXPECT_EQ(consoleOf(merge),
              (Console{banner + boardsNote({scratch / "mail" / "A.QWK", scratch / "mail" / "B.QWK"}) + indexLine
                           + summaryLine("NEW.qwk", letterCount(zipEntries(scratch / "mail" / "NEW.qwk")), 2),
                       ""}))
        << merge.err;
    EXPECT_EQ(merge.exitCode, 0);
    // The expected messages are computed from the two sources in command line order, independent
    // of the packet just made.
    EXPECT_EQ(zipEntry(scratch / "mail" / "NEW.qwk", "MESSAGES.DAT"),
              expectedMessages({packetEntries(scratch / "mail" / "A.QWK"), packetEntries(scratch / "mail" / "B.QWK")},
                               {zipEntry(scratch / "mail" / "A.QWK", "MESSAGES.DAT"),
                                zipEntry(scratch / "mail" / "B.QWK", "MESSAGES.DAT")}));

    const fs::path page = prefix / "share" / "man" / "man1" / "zorvak.1";
    ASSERT_TRUE(fs::exists(page));
    // The skip comes last, so the install and merge checks above count even on a machine without
    // man; a failure there still fails the test.
    if (!fs::exists("/usr/bin/man"))
        GTEST_SKIP() << "man is not installed";
    // Width, locale and pager are fixed so that the output does not vary with the user's settings
    // and no pager waits for a key. --warnings sends formatting complaints to stderr, which must
    // stay empty.
    const RunResult man = run("/usr/bin/man", {"man", "--warnings", "-l", page.string()}, scratch.root,
                              {"PATH=/usr/bin:/bin", "MANWIDTH=80", "LANG=C.UTF-8", "MANPAGER=cat", "PAGER=cat"});
    EXPECT_EQ(man.exitCode, 0);
    EXPECT_EQ(man.err, "");
    // A heading has to fill a whole line from the margin, so the same word inside running text
    // does not count.
    for (const char* section : {"NAME", "SYNOPSIS", "DESCRIPTION", "OPTIONS", "FILES", "ENVIRONMENT", "EXIT STATUS",
                                "DIAGNOSTICS", "EXAMPLES"})
        EXPECT_NE(man.out.find(std::string("\n") + section + "\n"), std::string::npos) << section;
}

} // namespace
} // namespace e2e
