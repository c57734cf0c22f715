// settings/configFile.h
// The program's settings: built-in defaults, then zorvak.cfg, made ready for use.
#pragma once

#include "settings/archiverCommand.h"
#include "text/boundedText.h"

#include <string_view>

namespace settings {

struct Settings {
    text::PathText workPath;      // ends with "\" once loadSettings returns
    ArchiverCommand compress;
    ArchiverCommand decompress;
    text::ShortText personalName; // empty, or 25 characters upper case, blank filled
};

extern Settings programSettings;

// The longest work path, its final separator included, so that the work directories' names
// ("!!!work.new") and those of the files Zorvak makes in them (a "\" and an 8.3 name such as
// messages.dat) stay within 255 characters: 230 characters given, 231 ending in a separator.
constexpr std::uint8_t longestWorkPath = 255 - 11 - 1 - 12;

// What the user gave for the work path or a command, kept whole: zorvak.cfg's value as written,
// or the path after -d. `fits` is false when its setting could not hold it whole; a cut name
// could be another file's, so the run then ends with fatal error 9 naming `text` before the
// setting is used. `text` stays valid for the whole run.
struct GivenText {
    std::string_view text;
    bool fits = true;
};
extern GivenText givenWorkPath;
extern GivenText givenCompress;
extern GivenText givenDecompress;

// Fatal error 9 naming the given text when it did not fit; nothing otherwise.
void stopWhenCut(const GivenText& given);

// Sets the defaults, reads zorvak.cfg when it is found (only a trusted regular file counts, a link
// as what it leads to: a FIFO, a device or a directory of that name is passed over, and so is
// one that the trust rule of platform/trust.h refuses), gives workPath
// its trailing backslash and resolves the compress command and then the decompress command. Does
// not return when a command does not fit its text (fatal error 9, before either is resolved) or
// an archiver cannot be found (fatal error 8). A work path that does not fit is left to the
// making of the work directories, as -d may still replace it. A file that is found but cannot be
// read stops the reading silently; the settings read so far stay.
void loadSettings();

// The reading step of loadSettings alone: applies the lines of the file at `path` to
// programSettings, without the trust rule, the defaults, the trailing backslash or the archivers' resolution, so
// it never ends the program. A file that cannot be opened or read changes nothing further;
// ioStatus is 0 afterwards.
void readConfigFile(const text::ScratchText& path);

} // namespace settings
