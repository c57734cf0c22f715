// settings/configFile.h
// The program's settings: built-in defaults, then zorvak.cfg, made ready for use.
#pragma once

#include "settings/archiverCommand.h"
#include "text/boundedText.h"

namespace settings {

struct Settings {
    text::PathText workPath;      // ends with "\" once loadSettings returns
    ArchiverCommand compress;
    ArchiverCommand decompress;
    text::ShortText personalName; // empty, or 25 characters upper case, blank filled
};

extern Settings programSettings;

// Sets the defaults, reads zorvak.cfg when it is found, gives workPath its trailing backslash and
// resolves the compress command and then the decompress command. Does not return when an
// archiver cannot be found (fatal error 8). A file that is found but cannot be read stops the
// reading silently; the settings read so far stay.
void loadSettings();

// The reading step of loadSettings alone: applies the lines of the file at `path` to
// programSettings, without the defaults, the trailing backslash or the archivers' resolution, so
// it never ends the program. A file that cannot be opened or read changes nothing further;
// ioStatus is 0 afterwards.
void readConfigFile(const text::ScratchText& path);

} // namespace settings
