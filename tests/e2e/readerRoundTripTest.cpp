// tests/e2e/readerRoundTripTest.cpp
// The user's whole round through a real reader: four boards merged, multimail (driven in tmux)
// replies to a letter of each board and writes an e-mail, and --split-replies makes one reply
// packet per board, each checked as the board checks an upload.
#include "tests/e2e/checks.h"
#include "tests/e2e/harness.h"
#include "tests/referenceExtras.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace e2e {
namespace {

const fs::path tmux = "/usr/bin/tmux";
const fs::path multimail = "/usr/bin/mm";
const std::vector<std::string> toolEnvironment = {"PATH=/usr/bin:/bin"};

fs::path realPacket(const std::string& relative)
{
    return sourceDir() / ".." / "shared" / "real-packets" / relative;
}

// A tmux server of the test's own, its socket in the scratch directory, holding multimail in a
// window of 100 x 50.
struct Terminal {
    fs::path cwd;

    RunResult tmuxRun(std::vector<std::string> args) const
    {
        args.insert(args.begin(), {"tmux", "-S", (cwd / "tmux.socket").string()});
        return run(tmux, args, cwd, toolEnvironment);
    }
    void keys(const std::string& key) const { tmuxRun({"send-keys", "-t", "mm", key}); }
    void text(const std::string& literal) const { tmuxRun({"send-keys", "-t", "mm", "-l", literal}); }
    std::string screen() const { return tmuxRun({"capture-pane", "-p", "-t", "mm"}).out; }
    // Waits up to thirty seconds for the screen to show `wanted`.
    bool waitFor(const std::string& wanted) const
    {
        for (int tries = 0; tries < 600; ++tries) {
            if (screen().find(wanted) != std::string::npos)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        ADD_FAILURE() << "multimail never showed \"" << wanted << "\"; the screen:\n" << screen();
        return false;
    }
    // Waits up to thirty seconds for one of two screens; 0 or 1 for the one shown, -1 for neither.
    int waitForEither(const std::string& first, const std::string& second) const
    {
        for (int tries = 0; tries < 600; ++tries) {
            const std::string shown = screen();
            if (shown.find(first) != std::string::npos)
                return 0;
            if (shown.find(second) != std::string::npos)
                return 1;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        ADD_FAILURE() << "multimail showed neither \"" << first << "\" nor \"" << second << "\"; the screen:\n"
                      << screen();
        return -1;
    }
    bool waitGone(const std::string& gone) const
    {
        for (int tries = 0; tries < 600; ++tries) {
            if (screen().find(gone) == std::string::npos)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        ADD_FAILURE() << "multimail still shows \"" << gone << "\"; the screen:\n" << screen();
        return false;
    }
    ~Terminal() { tmuxRun({"kill-server"}); }
};

// From the area list: to the area whose description holds `area`, its first letter, a reply in
// the same area, not private, the editor run, the letter kept; back to the area list.
bool replyInArea(const Terminal& terminal, const std::string& area)
{
    terminal.keys("/");
    if (!terminal.waitFor("Search which?"))
        return false;
    terminal.keys("Enter");
    if (!terminal.waitFor("Search for:"))
        return false;
    terminal.text(area);
    terminal.keys("Enter");
    if (!terminal.waitGone("Search for:"))
        return false;
    terminal.keys("Enter");
    if (!terminal.waitFor("Msg#  From"))
        return false;
    terminal.keys("Enter");
    if (!terminal.waitFor("  Msg#: "))
        return false;
    terminal.keys("r");
    if (!terminal.waitFor("Reply goes to area:"))
        return false;
    terminal.keys("Enter");
    if (!terminal.waitGone("Reply goes to area:"))
        return false;
    terminal.keys("Enter");
    if (!terminal.waitFor("Make letter private?"))
        return false;
    terminal.keys("Enter");
    // multimail asks whether to cancel the letter only when it takes the editor's file for
    // unchanged, which depends on the clock's second the editor ends in; otherwise the reply is
    // saved at once and the letter shows it.
    const int asked = terminal.waitForEither("Cancel this letter?", "Read Repl");
    if (asked < 0)
        return false;
    if (asked == 0) {
        terminal.keys("Right");
        terminal.keys("Enter");
        if (!terminal.waitGone("Cancel this letter?"))
            return false;
    }
    terminal.keys("q");
    if (!terminal.waitFor("Msg#  From"))
        return false;
    terminal.keys("q");
    return terminal.waitFor("All Areas");
}

// From the area list: a new private letter in the e-mail area whose description holds `area`.
bool mailInArea(const Terminal& terminal, const std::string& area, const std::string& to, const std::string& subject)
{
    terminal.keys("/");
    if (!terminal.waitFor("Search which?"))
        return false;
    terminal.keys("Enter");
    if (!terminal.waitFor("Search for:"))
        return false;
    terminal.text(area);
    terminal.keys("Enter");
    if (!terminal.waitGone("Search for:"))
        return false;
    terminal.keys("E");
    if (!terminal.waitFor("   To: All"))
        return false;
    terminal.keys("Up");
    terminal.text(to);
    terminal.keys("Enter");
    if (!terminal.waitFor("   To: " + to))
        return false;
    terminal.text(subject);
    terminal.keys("Enter");
    if (!terminal.waitFor("Make letter private?"))
        return false;
    terminal.keys("Right");
    terminal.keys("Enter");
    if (!terminal.waitGone("Make letter private?"))
        return false;
    return terminal.waitFor("All Areas");
}

std::string field(const std::string& block, std::size_t at, std::size_t width)
{
    std::string text = block.substr(at, width);
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
}

TEST(ReaderRoundTripTest, MultimailRepliesToFourBoardsGoBackToEachBoard)
{
    for (const fs::path& program : {tmux, multimail})
        if (!fs::exists(program))
            GTEST_SKIP() << program << " is not installed";
    const std::vector<std::string> real = {"synchronet-hispamsx/HISPAMSX.qwk", "vision3-personal/VISION3.QWK",
                                           "vision3-testbbs/TESTBBS.QWK"};
    for (const std::string& relative : real)
        if (!fs::exists(realPacket(relative)))
            GTEST_SKIP() << "the real packets are not there";

    Scratch scratch;
    for (const std::string& relative : real)
        fs::copy_file(realPacket(relative), scratch / realPacket(relative).filename());
    std::map<std::string, std::string> other = zipEntries(scratch / "HISPAMSX.qwk");
    std::string& control = other["CONTROL.DAT"];
    control.replace(control.find(",HISPAMSX"), 9, ",OTHERSX");
    writeZip(scratch / "OTHERSX.QWK", other);
    const RunResult merge = runZorvak({"ALL", "HISPAMSX.qwk", "OTHERSX.QWK", "VISION3.QWK", "TESTBBS.QWK"}, scratch.root);
    ASSERT_EQ(merge.exitCode, 0) << merge.err;

    // The reader's home: its settings, and an editor that appends the reply's text.
    const fs::path home = scratch / "home";
    for (const char* dir : {"mmail", "mmail/down", "mmail/up", "mmail/save"})
        fs::create_directories(home / dir);
    writeScript(scratch / "editor", "n=$(cat '" + (scratch / "count").string() + "' 2>/dev/null || echo 0)\n"
                                    "n=$((n + 1)); echo $n > '" + (scratch / "count").string() + "'\n"
                                    "printf 'Reply %s typed in the round trip.\\n' \"$n\" >> \"$1\"\n");
    const std::string mmail = (home / "mmail").string();
    writeFile(home / ".mmailrc", "Version: 0.52\nUserName: Round Tripper\nmmHomeDir: " + mmail + "\nTempDir: " + mmail
                                     + "\neditor: " + (scratch / "editor").string() + "\nPacketDir: " + mmail
                                     + "/down\nReplyDir: " + mmail + "/up\nSaveDir: " + mmail
                                     + "/save\nAutoSaveReplies: Yes\nUseTaglines: No\nUseColors: No\nMouse: No\n");

    Terminal terminal;
    terminal.cwd = scratch.root;
    const RunResult started = terminal.tmuxRun(
        {"new-session", "-d", "-s", "mm", "-x", "100", "-y", "50",
         "env HOME='" + home.string() + "' TERM=xterm " + multimail.string() + " '" + (scratch / "ALL.qwk").string()
             + "'; touch '" + (scratch / "ended").string() + "'; sleep 60"});
    ASSERT_EQ(started.exitCode, 0) << started.err;
    // (A last packet with bulletins would ask first whether to show them.) L goes round the
    // subscribed, active and all areas.
    ASSERT_TRUE(terminal.waitFor("Area#"));
    for (int presses = 0; presses < 3 && terminal.screen().find("All Areas") == std::string::npos; ++presses) {
        terminal.keys("L");
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
    ASSERT_TRUE(terminal.waitFor("All Areas"));
    const std::string areas = terminal.screen();
    for (const char* area : {"HISPAMSX: Mailing [ES]", "OTHERSX: Mailing [ES]", "VISION3: General", "TESTBBS: General"})
        ASSERT_TRUE(replyInArea(terminal, area)) << area;
    ASSERT_TRUE(mailInArea(terminal, "HISPAMSX: E-mail", "Karloch", "Private note"));
    terminal.keys("q");
    for (int tries = 0; tries < 200 && !fs::exists(scratch / "ended"); ++tries)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_TRUE(fs::exists(scratch / "ended")) << terminal.screen();
    const fs::path up = home / "mmail" / "up";
    ASSERT_EQ(listDirectory(up), std::vector<std::string>{"zorvak.rep"}) << areas;
    EXPECT_EQ(zipEntries(up / "zorvak.rep").count("ZORVAK.MSG"), 1u);

    const RunResult split = runZorvak({"--split-replies", "ALL.qwk", (up / "zorvak.rep").string()}, scratch.root);
    EXPECT_EQ(consoleOf(split), (Console{banner + eol + lines({"HISPAMSX.REP: 2 replies.", "OTHERSX.REP: 1 replies.",
                                                                "VISION3.REP: 1 replies.", "TESTBBS.REP: 1 replies."}),
                                         ""}));
    EXPECT_EQ(split.exitCode, 0) << split.err;
    EXPECT_EQ(listDirectory(up), (std::vector<std::string>{"HISPAMSX.REP", "OTHERSX.REP", "TESTBBS.REP", "VISION3.REP",
                                                           "zorvak.rep"}));

    // As each board checks an upload: its ID in block 1, each reply in one of its conferences (both
    // fields), the text as typed; the sources' own CONTROL.DAT say which conferences there are.
    const std::map<std::string, fs::path> boards = {{"HISPAMSX", scratch / "HISPAMSX.qwk"},
                                                    {"OTHERSX", scratch / "OTHERSX.QWK"},
                                                    {"VISION3", scratch / "VISION3.QWK"},
                                                    {"TESTBBS", scratch / "TESTBBS.QWK"}};
    std::set<std::string> typed;
    for (const auto& [id, source] : boards) {
        SCOPED_TRACE(id);
        const std::map<std::string, std::string> rep = zipEntries(up / (id + ".REP"));
        ASSERT_EQ(rep.count(id + ".MSG"), 1u);
        for (const auto& [name, data] : rep)
            EXPECT_TRUE(name == id + ".MSG" || name == "HEADERS.DAT" || name == "VOTING.DAT" || name == "TODOOR.EXT") << name;
        const std::string& messages = rep.at(id + ".MSG");
        ASSERT_GE(messages.size(), 256u);
        EXPECT_EQ(field(messages, 0, 128), id);
        const auto list = reference::conferenceList(zipEntry(source, "CONTROL.DAT"));
        ASSERT_TRUE(list.has_value());
        std::set<std::uint16_t> listed;
        for (const auto& [number, name] : *list)
            listed.insert(number);
        std::set<std::uint64_t> headers;
        for (std::size_t at = 128; at + 128 <= messages.size();) {
            headers.insert(at);
            const std::string header = messages.substr(at, 128);
            const auto number = static_cast<std::uint16_t>(std::stoul(field(header, 1, 7)));
            EXPECT_EQ(listed.count(number), 1u) << "conference " << number;
            EXPECT_EQ(static_cast<unsigned char>(header[123]) | static_cast<unsigned char>(header[124]) << 8, number);
            const std::size_t blocks = std::stoul(field(header, 116, 6));
            const std::string body = messages.substr(at + 128, (blocks - 1) * 128);
            const std::size_t reply = body.find("typed in the round trip.");
            ASSERT_NE(reply, std::string::npos);
            typed.insert(body.substr(reply - 8, 8));
            if (field(header, 71, 25) == "Private note") {
                EXPECT_EQ(id, "HISPAMSX");
                EXPECT_EQ(field(header, 21, 25), "Karloch");
                EXPECT_EQ(number, 0);
            } else {
                // The reader's subject for a reply: the letter's, "Re: " before it when that fits.
                EXPECT_FALSE(field(header, 71, 25).empty());
            }
            at += blocks * 128;
        }
        if (rep.count("HEADERS.DAT")) {
            std::size_t at = 0;
            const std::string& keyed = rep.at("HEADERS.DAT");
            for (at = keyed.find('['); at != std::string::npos; at = keyed.find("\n[", at + 1)) {
                const std::size_t open = keyed[at] == '[' ? at : at + 1;
                EXPECT_EQ(headers.count(std::stoull(keyed.substr(open + 1), nullptr, 16)), 1u);
            }
        }
    }
    // Five letters typed, each in one packet.
    EXPECT_EQ(typed, (std::set<std::string>{"Reply 1 ", "Reply 2 ", "Reply 3 ", "Reply 4 ", "Reply 5 "}));
}

} // namespace
} // namespace e2e
