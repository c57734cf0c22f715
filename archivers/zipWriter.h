// archivers/zipWriter.h
// A zip archive written front to back: each entry deflated as its file is read, the central directory last.
#pragma once

#include "archivers/zipFormat.h"
#include "archivers/zipReader.h"
#include "platform/hostFiles.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <zlib.h>

namespace archivers {

// An archive being written into an open, empty file. Every function returns false on a failure
// and leaves one line in `problem` that names the source or the archive; the writer is done with
// then, and the caller removes the file. An interrupt (platform::pendingInterrupt) met between
// two reads is a failure too, with `interrupted` set and no `problem`. Each entry gets its CRC
// and sizes in its local header, written in place once its data is out: no data descriptor.
// Not to be copied or moved once started: zlib's state points back at `deflater`.
// A file is deflated in fixed chunks of 128 KiB, each with the 32 KiB before it in its file as its
// dictionary and ended on a byte boundary, joined into one ordinary deflate stream: the bytes are
// the same on any number of threads; a file of one chunk is one plain stream.
struct ZipWriter {
    unsigned threads = 1;          // that deflate the chunks, 1 to 16; set before addFiles
    platform::HostFile file;
    std::string archiveName;       // as messages name it
    std::uint64_t offset = 0;      // the archive's size so far, `output` included
    std::uint64_t entries = 0;
    // The central directory so far, in its final bytes: an entry's 46 bytes and its name are
    // about what a compact record of its fields would take, and need no second pass.
    std::string central;
    std::vector<unsigned char> input;    // one read of a source
    std::vector<unsigned char> output;   // bytes not yet written, the last `pending` of `offset`
    std::size_t pending = 0;
    z_stream deflater{};           // made once and reset for each entry; zlib keeps its address
    bool deflating = false;        // `deflater` is initialised
    zip::Entry current;            // the entry being written, its name's storage reused
    std::string comment;           // the archive's, written with the end record
    std::string problem;
    bool interrupted = false;
};

// Takes the open, empty file, named `archiveName` in messages. `centralBytes` is what the central
// directory is expected to take (46 bytes and the name an entry), so its buffer is made once.
bool startZip(ZipWriter& writer, platform::HostFile file, const std::string& archiveName,
              std::size_t centralBytes);

// Gives the host path of the next file to add and its entry name; false when there is none.
using NextFile = bool (*)(void* context, std::string& path, std::string& entryName);

// Adds the files that `next` gives, in its order, each deflated under its entry name with its
// POSIX mode and the time it was last written (local time, as DOS keeps it). Several files are in
// flight at once, read ahead while earlier ones are deflated, so a problem may be met in a file
// before an earlier one is written: the archive is failed either way.
bool addFiles(ZipWriter& writer, NextFile next, void* context);

// Adds the one file at the host path under `entryName`, as addFiles does.
bool addFile(ZipWriter& writer, const std::string& path, std::string_view entryName);

// Adds an entry of another archive with its data as stored there, deflated or not, encrypted or
// not, under its name, flags, time, attributes and extra fields (local and central, a zip64 one
// written anew) and its comment. One that had a data descriptor gets one again
// (an encrypted entry's password check may depend on it).
bool copyEntry(ZipWriter& writer, zip::Archive& archive, const zip::Entry& entry);

// Writes the central directory and the end record, with the zip64 end record and locator first
// when there are more than 65,535 entries or the directory lies past 4 GB. The file stays open.
bool finishZip(ZipWriter& writer);

// Frees zlib's state and the buffers; safe at any time and more than once. The file stays open.
void endZipWriter(ZipWriter& writer);

} // namespace archivers
