// tests/e2e/otherFormats.h
// Archives of the formats besides zip for the whole runs: made by their packers, or built here byte by byte.
#pragma once

#include "tests/e2e/harness.h"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace e2e {

// A packer found along the test's own PATH; empty when it is not installed.
std::optional<fs::path> findPacker(const std::string& name);

// One format and the packer command line that makes it: `words` then the archive, then the
// files; or, where no packer is at hand, the bytes built here.
struct Packer {
    std::string format;    // as pkunzip.exe names it
    std::string program;   // empty: `build` makes the archive
    std::vector<std::string> words;
    std::function<std::string(const std::map<std::string, std::string>& entries)> build = nullptr;
};
// Whether the packer can be run here.
bool available(const Packer& packer);
const std::vector<Packer>& packers();

// Packs `entries` (name, data) with the packer into `archive`; the test fails when it does.
void packWith(const Packer& packer, const std::map<std::string, std::string>& entries, const fs::path& archive);

// A tar entry as a header gives it. `type` is the ustar type flag ('0' file, '1' hard link, '2'
// symbolic link, '3' character device, '5' directory); `size`, when set, the size the header
// states in place of the data's own.
struct TarEntry {
    std::string name;
    std::string data;
    char type = '0';
    std::string link = "";
    std::optional<std::uint64_t> size = std::nullopt;
};
// The ustar archive, its end blocks included.
std::string tarBytes(const std::vector<TarEntry>& entries);

// An LHA entry in a level 2 header, stored (-lh0-) unless `method` says otherwise; `mode` the
// Unix mode of its permission field (type bits included); `size` the original size stated when
// set.
struct LhaEntry {
    std::string name;
    std::string data;
    std::string method = "-lh0-";
    std::uint16_t mode = 0100644;
    std::optional<std::uint32_t> size = std::nullopt;
};
std::string lhaBytes(const std::vector<LhaEntry>& entries);

// A RAR archive (version 4 or 5) of the entries, stored: Debian has no RAR packer, and stored
// data is what its formats' headers, names and checks are read with.
std::string rarBytes(const std::map<std::string, std::string>& entries, int version);

} // namespace e2e
