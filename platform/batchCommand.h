// platform/batchCommand.h
// Windows command lines: the one that hands a program its words, and the one that hands a batch
// file its words through cmd.exe with nothing for cmd.exe to run.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// The command line that hands a child these words as its argv, as Windows programs split it:
// a word with a blank or a quote between double quotes, backslashes before a quote doubled.
std::string windowsCommandLine(const std::vector<std::string>& words);

// True when Windows would run the program through cmd.exe: its name ends in ".bat" or ".cmd",
// ignoring case and the dots and blanks that Windows drops from the end of a name.
bool isBatchFile(std::string_view path);

// The options cmd.exe runs a batch file with: no AutoRun commands, the extensions that
// batchCommandLine's "%" needs, no "!" expansion.
inline constexpr std::string_view batchShellOptions = "/d /e:on /v:off /c ";

// What follows batchShellOptions so that cmd.exe runs the batch file at `script` with exactly
// `words` as %1, %2, ... and reads none of their characters as its own: the whole between an
// outer pair of double quotes, which cmd.exe drops; the script and every word each between
// double quotes, where "&", "|", "<", ">", "^", "(", ")", ";", ",", "=", "!" (with /v:off) and
// blanks are ordinary; the backslashes before a word's closing quote doubled, so a program the
// batch file hands %1 to reads the word back. Empty when the script or a word holds a double
// quote (it would end the quoting), a "%" (cmd.exe expands "%NAME%" even between quotes, and
// the ways around it differ from one cmd.exe to another) or a control character (a line feed
// ends the line), or the script is empty or ends in a backslash: such a word cannot be made safe.
std::optional<std::string> batchCommandLine(std::string_view script, const std::vector<std::string>& words);

} // namespace platform
