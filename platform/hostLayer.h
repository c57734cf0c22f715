// platform/hostLayer.h
// The seam between the platform's OS-independent code and each host's system calls (internal to platform/).
#pragma once

#include "platform/dirSearch.h"
#include "platform/recordFile.h"
#include "text/boundedText.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// --- OS-independent, in platform/*.cpp ---

inline bool isSeparator(char c)
{
    return c == '\\' || c == '/';
}

inline bool hasWildcard(std::string_view text)
{
    return text.find_first_of("*?") != std::string_view::npos;
}

inline bool isDotEntry(std::string_view name)
{
    return name == "." || name == "..";
}

// The full DOS path ("\" separators, "." and ".." resolved) of `path` taken from the directory
// `current`, which only a relative `path` uses; both may use either separator.
text::ScratchText joinFullPath(std::string_view current, std::string_view path);

// The words of a child's argument text by the word rule (platform/childProgram.h), the quotes of
// a quoted run dropped; nothing else inside a word is changed.
std::vector<std::string> argumentWords(std::string_view arguments);

// One entry that a search found, with its DOS attributes.
struct SearchMatch {
    std::string name;
    std::uint8_t attributes;
};

// The matches that the search attributes admit, sorted, into the search record; the first of them.
std::uint16_t handOutMatches(std::vector<SearchMatch>& matches, std::uint8_t attributes, SearchRecord& search);

// True when the record file is open; otherwise stores 103 in ioStatus.
bool recordFileOpen(const RecordFile& file);

// A record size of 0 would divide by zero; DOS treats it as no size at all, so do we with 1.
inline std::uint32_t recordBytes(const RecordFile& file)
{
    return file.recordSize == 0 ? 1 : file.recordSize;
}

// --- System calls, in platform/<host>/ ---

// Renames host path `from` to `to` atomically unless `to` exists, which stays as it is; 0, or
// the system's error code.
int renameWithoutReplacing(const std::string& from, const std::string& to);

// Where the host has a case rule, it keeps the names of the last directory it read. A record
// file just created at the host path `path` is added to them; anything else that may change a
// directory (a child, a delete, a rename, a directory made or removed) forgets them.
void noteNewEntry(const std::string& path);
void forgetCaseIndex();

// The record operations of recordFile.h that need the system, each as its namesake there says
// (hostOpenRecordFile is openRecordFile); recordFile.cpp runs the test builds' fault hook first.
void hostOpenRecordFile(RecordFile& file, const text::ScratchText& name, std::uint16_t recordSize);
void hostCreateRecordFile(RecordFile& file, const text::ScratchText& name, std::uint16_t recordSize);
std::int32_t hostRecordFileSize(RecordFile& file);
void hostSeekRecord(RecordFile& file, std::int32_t record);
void hostTruncateRecordFile(RecordFile& file, std::int32_t records);
bool hostEndOfFile(RecordFile& file);
void hostCloseRecordFile(RecordFile& file);

// Reads up to `wanted` bytes from an open handle; fewer only at the end of the file or on an
// error, whose DOS number is stored in ioStatus and reported through `failed`.
std::size_t readHandle(std::intptr_t handle, char* buffer, std::size_t wanted, bool& failed);

// Writes up to `wanted` bytes. A full disk or a file-size limit stops it short without an error
// of its own: DOS reports that as fewer records written, and so the caller sees it.
std::size_t writeHandle(std::intptr_t handle, const char* buffer, std::size_t wanted, bool& failed);

} // namespace platform
