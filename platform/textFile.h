// platform/textFile.h
// Text files read line by line, DOS line rules plus the host's LF.
#pragma once

#include "text/boundedText.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace platform {

struct TextFile {
    std::intptr_t handle = -1;   // -1: not open
    char buffer[4096];
    std::size_t filled = 0;
    std::size_t next = 0;
    bool ended = false;   // end of file or a Ctrl-Z seen
};

// Opens for reading only; a failure stores the DOS error number in ioStatus.
void openTextFile(TextFile& file, const text::ScratchText& path);
// The next line into `line`: a CR ends it and an LF right after the CR belongs to the line end; a
// lone LF ends it too. The text ends at the end of the file or at the first Ctrl-Z. Characters
// beyond the 255th of a line are skipped; with `whole`, the whole line goes there as well. False
// when no line is left; a read failure stores its number in ioStatus and ends the text.
bool readLine(TextFile& file, text::ScratchText& line, std::string* whole = nullptr);
void closeTextFile(TextFile& file);

// openTextFile for a file that settings come from: opened only when it is trusted
// (platform/trust.h), and read from the handle its checks were made on. False when it is not
// trusted or cannot be opened; ioStatus is not touched.
bool openTrustedTextFile(TextFile& file, const text::ScratchText& path);

} // namespace platform
