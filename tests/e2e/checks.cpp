// tests/e2e/checks.cpp
// Assertions shared by the whole-run tests: byte comparison and the check of a finished merge.
#include "tests/e2e/checks.h"

namespace e2e {

::testing::AssertionResult sameBytes(const std::string& actual, const std::string& expected)
{
    if (actual == expected)
        return ::testing::AssertionSuccess();
    std::size_t at = 0;
    // Stops at the end of the shorter string, so when one is a prefix of the other the offset
    // reported is the shorter one's size.
    while (at < actual.size() && at < expected.size() && actual[at] == expected[at])
        ++at;
    // Blocks are counted from 0: a first difference at byte 300 is reported as block 2.
    return ::testing::AssertionFailure() << actual.size() << " bytes against " << expected.size()
                                         << " expected; first difference at byte " << at << " (block "
                                         << at / 128 << ")";
}

MergeOptions personalName(const std::string& personal)
{
    MergeOptions options;
    options.personal = personal;
    return options;
}

std::string expectMerge(const Scratch& scratch, const std::vector<std::string>& params,
                        const std::vector<fs::path>& sources, const MergeOptions& options)
{
    const std::string& personal = options.personal;
    if (!personal.empty() || !options.config.empty()) {
        const fs::path configDir = options.configDir.empty() ? scratch.root : options.configDir;
        // Written only when one of the two is set. An empty `personal` adds no line at all, so a
        // test that wants an empty "personal=" line has to put it in `config`.
        writeFile(configDir / "zorvak.cfg", (personal.empty() ? "" : "personal=" + personal + "\r\n") + options.config);
    }
    std::vector<std::string> before;
    std::vector<std::string> sourceMessages;
    std::vector<PacketEntries> sourceEntries;
    // Has to happen before the run: a source that is also the new packet is overwritten by it, and
    // its old contents are what the merge must hold.
    for (const fs::path& source : sources) {
        before.push_back(readFile(source));
        sourceEntries.push_back(packetEntries(source));
        if (options.sourceMessages.empty())
            sourceMessages.push_back(zipEntry(source, "MESSAGES.DAT"));
    }
    // Runs parallel to `sources`, so a caller that sets it gives one string for each source, in
    // merge order.
    if (!options.sourceMessages.empty())
        sourceMessages = options.sourceMessages;

    bool keepDuplicates = false;
    std::string shownNew;
    for (const std::string& param : params) {
        if (param == "--keep-duplicates")
            keepDuplicates = true;
        // The first parameter that is no option names the new packet: "NEW" is shown as "NEW.qwk",
        // while a name with a dot stays as it is.
        if (shownNew.empty() && !param.empty() && param[0] != '-')
            shownNew = param.find('.') == std::string::npos ? param + ".qwk" : param;
    }
    // As the host writes a path.
    for (char& c : shownNew)
        if (c == '/' || c == '\\')
            c = hostSeparator[0];
    const MergePlan plan = planMerge(sourceMessages, boardIdsOf(sourceEntries), keepDuplicates);
    const std::map<std::string, std::string> expected =
        expectedPacketFiles(sourceEntries, sourceMessages, personal, keepDuplicates);

    const RunResult result = runZorvak(params, scratch.root, options.path, options.control);
    const std::string summary = summaryLine(shownNew, letterCount(expected), sources.size(), plan.duplicates);
    // A `console` that is set replaces the whole expectation, so `warnings` then has no effect.
    EXPECT_EQ(consoleOf(result), options.console.value_or(Console{banner + boardsNote(sourceEntries) + indexLine + summary,
                                                                  options.warnings}))
        << result.err;
    EXPECT_EQ(result.exitCode, 0) << result.err;
    // An empty listing alone would also fit a directory left behind empty, so existence is checked
    // separately.
    EXPECT_EQ(fs::exists(scratch / newDir), !options.newDirLeft.empty());
    EXPECT_EQ(listDirectory(scratch / newDir), options.newDirLeft);
    EXPECT_EQ(fs::exists(scratch / oldDir), !options.oldDirLeft.empty());
    EXPECT_EQ(listDirectory(scratch / oldDir), options.oldDirLeft);
    // A source that is the new packet itself (merging into it) is replaced; every other stays.
    for (std::size_t i = 0; i < sources.size(); ++i)
        if (sources[i] != scratch / options.newPacket) {
            EXPECT_TRUE(readFile(sources[i]) == before[i]) << sources[i] << " was changed";
        }

    std::map<std::string, std::string> entries = zipEntries(scratch / options.newPacket);
    const std::string merged = expectedMessages(sourceEntries, sourceMessages, keepDuplicates);
    // Checks the model against itself, not zorvak: with nothing left out, the plan has to equal
    // the plain merge.
    if (keepDuplicates || plan.duplicates == 0) {
        EXPECT_TRUE(sameBytes(plan.messages, mergedMessages(sourceMessages))) << "the model's plain merge";
    }
    EXPECT_TRUE(sameBytes(entries["MESSAGES.DAT"], merged)) << "MESSAGES.DAT";
    // `expected` has no MESSAGES.DAT, so the last loop would report it as unexpected.
    entries.erase("MESSAGES.DAT");
    for (const auto& [name, data] : expected) {
        EXPECT_EQ(entries.count(name), 1u) << name << " missing";
        // For a missing file, [] inserts an empty entry; the last loop still passes it, since its
        // name is in `expected`.
        EXPECT_TRUE(sameBytes(entries[name], data)) << name;
    }
    for (const auto& [name, data] : entries)
        EXPECT_EQ(expected.count(name), 1u) << name << " not expected";
    return merged;
}

} // namespace e2e
