// extras/keyedSections.h
// HEADERS.DAT and VOTING.DAT: sections keyed "[hex]" by their message's header offset, moved along
// with the messages.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace extras {

// Lines end at LF (a CR before it is part of the line). A line that begins with "[" and holds no
// ":" before its first "]" is a key line: "[", 1 to 16 hexadecimal digits, "]", then nothing but
// blanks, tabs and CRs. Lines such as "[vote:<id>]" are no key lines. A file is sound when every
// key line is of that form, its keys ascend strictly and lie on the packet's messages (from 128,
// behind the packet header block, to below `limit`), and it ends with a line end (or is empty).
// A run of a packet's own blocks, [first, end), left out of the merge: a duplicate's.
struct BlockRun {
    std::uint32_t first;
    std::uint32_t end;
};

struct KeyedFile {
    std::uint64_t shift = 0;   // added to every key
    std::uint64_t limit = 0;
    std::vector<std::uint64_t>* keys = nullptr;   // when set, every raised key is appended here
    // Ascending, apart. A section whose key lies in one of them is left out, from its key line up
    // to the next key line; every other key also loses 128 bytes for each block left out before it.
    std::span<const BlockRun> dropped;

    // The scan's place, kept across chunks.
    enum class Phase : std::uint8_t { lineStart, plain, keyDigits, bracketText, keyTail, failed };
    Phase phase = Phase::lineStart;
    std::string pending;   // "[" and the digits of a key line not yet written
    std::uint64_t key = 0;
    std::uint64_t lastKey = 0;
    bool anyKey = false;
    bool leftOut = false;        // inside a section that is left out
    std::size_t nextRun = 0;     // the first of `dropped` that does not end at or before the key
    std::uint64_t droppedBefore = 0;   // blocks of the runs before nextRun
};

// A file for a packet whose messages span `limit` bytes (its header block included) and land
// `shift` bytes further on in the merged file.
KeyedFile startKeyedFile(std::uint64_t shift, std::uint64_t limit);

// Appends to `out` the chunk's bytes with each complete key raised by `shift` (and moved down past
// the dropped blocks before it) and written in lower-case hexadecimal without leading zeros; all
// other bytes as they are, but for the sections left out. What it appends for a
// file that turns out not to be sound is of no use.
void feedKeyedFile(KeyedFile& file, std::string_view chunk, std::string& out);

// True when the whole file fed was sound.
bool endKeyedFile(const KeyedFile& file);

} // namespace extras

namespace extras {

// One section of a sound file: its key and what follows the key's "]" up to the next key line
// (the rest of the key line, its line end and the section's lines).
struct KeyedSection {
    std::uint64_t key = 0;
    std::string_view rest;
};

// A whole file cut at its key lines: the lines before the first key line, then the sections in
// the file's order. False when the file is not sound for messages that span `limit` bytes.
bool cutKeyedFile(std::string_view bytes, std::uint64_t limit, std::string_view& preamble,
                  std::vector<KeyedSection>& sections);

// The section under another key: "[" + the key in lower-case hexadecimal + "]" + its rest.
std::string rekeyedSection(const KeyedSection& section, std::uint64_t key);

} // namespace extras
