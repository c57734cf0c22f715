// platform/childProgram.h
// Running a child program and reading its DOS exit status word.
#pragma once

#include "text/boundedText.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

// The status word for a child that could not be started at all.
constexpr std::uint16_t childNotStarted = 0xFF00;

// The word rule of a child's argument text: words are split at runs of characters at or below the
// blank, except that a double quote that begins a word opens a quoted run, which the next double
// quote followed by such a character (or by the end of the text) closes: the run is one word,
// blanks and all, its two quotes dropped. A double quote anywhere else, or one that nothing
// closes, is an ordinary character, so a word without blanks reaches the child as it stands.

// The word between double quotes when it holds a character at or below the blank or begins with
// a double quote, so that the word rule hands it over whole and unchanged; any other word as it
// is. (A word that holds a double quote followed by a blank cannot be handed over whole.)
std::string quotedWord(std::string_view word);

// For the double quote at `open`, which begins a word of `text`: the position of the double quote
// that closes its quoted run, or npos when none does.
std::size_t closingQuote(std::string_view text, std::size_t open);

// Runs the program (a DOS path, mapped like any path) with the argument text split into words by
// the word rule, every "\" in a word turned into "/"; nothing is cut.
// No shell; the child inherits the environment and the console; waits for its end. Standard output
// holds nothing back, so the child's lines follow ours. The status word: high byte 0 and the exit
// code for a normal end; high byte 1 when SIGINT, SIGTERM or SIGHUP ended it; high byte 2 for any
// other signal; childNotStarted when it could not be started. An interrupt the run keeps
// (platform/runCleanup.h) is handed on to the child, and once it has ended the run ends by it.
std::uint16_t runChild(const text::ScratchText& program, std::string_view arguments);

// runChild for a program already mapped to the host: the path runs as it stands, so that what
// runs is what the trust check (platform/trust.h) judged, whatever entries appeared since.
std::uint16_t runHostProgram(const std::string& hostProgram, std::string_view arguments);

} // namespace platform
