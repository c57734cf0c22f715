// tests/e2e/checks.h
// Assertions shared by the whole-run tests: byte comparison and the check of a finished merge.
#pragma once

#include "tests/e2e/harness.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace e2e {

// Equal bytes, or where the first difference lies (a megabyte diff helps nobody).
::testing::AssertionResult sameBytes(const std::string& actual, const std::string& expected);

struct MergeOptions {
    std::string personal;              // the name in zorvak.cfg's "personal=" line; empty: none
    std::string config;                // further zorvak.cfg lines
    fs::path configDir;                // where that zorvak.cfg goes; empty: the scratch directory
    std::string newPacket = "NEW.qwk"; // the file the compressor makes
    std::string path;                  // PATH for zorvak; empty: build/bin
    std::string warnings;              // zorvak's lines on standard error
    // What the work directories hold afterwards; empty: they must be gone.
    std::vector<std::string> newDirLeft;
    std::vector<std::string> oldDirLeft;
    // MESSAGES.DAT of each source, for packets that store it under another name; empty: read
    // from the sources.
    std::vector<std::string> sourceMessages;
    // How the run is started, and the console it must give; unset: the banner, the index
    // builder's line and the summary line, and the warnings.
    RunControl control;
    std::optional<Console> console;
};

MergeOptions personalName(const std::string& personal);

// Runs zorvak with `params` in the scratch directory and checks a successful merge of `sources`
// (in merge order): console output, exit code, the work directories, every file of the new
// packet (expectedPacketFiles), and the sources unchanged (but for one that is the new packet,
// whose contents before the run are merged). Returns the MESSAGES.DAT the merge must give.
std::string expectMerge(const Scratch& scratch, const std::vector<std::string>& params,
                        const std::vector<fs::path>& sources, const MergeOptions& options = {});

} // namespace e2e
