// run/console.cpp
// Console lines and the fatal errors that end a run in the program's own words.
#include "run/console.h"

#include "platform/console.h"
#include "platform/paths.h"
#include "platform/runCleanup.h"
#include "run/runState.h"

#include <string>

namespace run {

namespace {

// The line, its CR LF and the console service's end character share one 255-character text.
constexpr std::uint8_t lineTextCapacity = 252;

constexpr std::uint8_t workDirectoryFailed = 1;

// The directory and the reason for fatal error 1, whole.
std::string workDirectoryReason;

// The name for fatal error 9; it may be longer than any text holds, so it is kept whole here.
std::string_view tooLongName;

// One write per line, so a line never interleaves with a child's output.
void writeLine(std::string_view line)
{
    std::string whole(line);
    whole += platform::lineEnd;
    platform::writeStandardOutput(whole.data(), whole.size());
}

void writeErrorLine(std::string_view line)
{
    std::string whole(line);
    whole += platform::lineEnd;
    platform::writeStandardError(whole.data(), whole.size());
}

std::string currentPacketName()
{
    // Codes 3 to 6 are raised only while a packet is being merged; an empty name beats a crash.
    return currentPacket != nullptr ? shownName(currentPacket->name).str() : std::string();
}

// Whole: a name of 255 characters and the words around it pass any text.
std::string composeMessage(std::uint8_t code)
{
    switch (code) {
    case 2:
        return "Error: You did not specify enough QWK filenames on the command line.";
    case 3:
        return std::string("Error extracting first mail packet, ") + currentPacketName();
    case 4:
        return std::string("Error extracting CONTROL.DAT file from mail packet, ") + currentPacketName() + ".";
    case 5:
        return std::string("Error extracting message file from mail packet, ") + currentPacketName() + ".";
    case 6:
        return std::string("Error concatenating file ") + currentPacketName() + ".";
    case 7:
        return std::string("Error compressing the new combined mail packet, ") + shownName(newPacketName).str() + ".";
    case 8:
        return "Cannot find archive utility, make sure it is somewhere on your PATH.";
    default:
        return std::string();
    }
}

} // namespace

void printLine(const text::ScratchText& line)
{
    text::BoundedText<lineTextCapacity> cut = line;
    writeLine(cut.view());
}

void printBlankLine()
{
    printLine(text::ScratchText());
}

void printWholeLine(std::string_view line)
{
    writeLine(line);
}

// In full and as the host writes it, so the user can paste the name into a command.
text::ScratchText shownName(const text::ScratchText& name)
{
    return text::ScratchText(platform::exactHostPath(name.view()));
}

void note(std::string_view line)
{
    writeLine("");
    writeLine(line);
}

void warn(std::string_view line)
{
    // Whole: a warning names packets and boards, and a cut would drop some.
    writeErrorLine("");
    writeErrorLine(line);
}

void fatalError(std::uint8_t code)
{
    writeErrorLine("");
    if (code == workDirectoryFailed) {
        writeErrorLine(std::string("Error creating temporary work directory, ") + workDirectoryReason + ".");
    } else if (code == nameTooLong) {
        // In full: the name is the whole point of the message.
        writeErrorLine(std::string("Error: name too long, ") + std::string(tooLongName) + ".");
    } else {
        writeErrorLine(composeMessage(code));
    }
    platform::failProgram(1);
}

void fatalErrorBecause(std::uint8_t code, std::string_view name, std::string_view reason)
{
    writeErrorLine("");
    writeErrorLine(composeMessage(code));
    writeErrorLine(std::string(name) + ": " + std::string(reason) + ".");
    platform::failProgram(1);
}

void fatalWorkDirectory(std::string_view directory, std::string_view reason)
{
    workDirectoryReason = std::string(directory) + ": " + std::string(reason);
    fatalError(workDirectoryFailed);
}

void fatalOutOfMemory()
{
    // Written without building a text: memory is what is missing.
    static constexpr char message[] = "Error: not enough memory.";
    platform::writeStandardError(platform::lineEnd.data(), platform::lineEnd.size());
    platform::writeStandardError(message, sizeof message - 1);
    platform::writeStandardError(platform::lineEnd.data(), platform::lineEnd.size());
    platform::failProgram(1);
}

void fatalMessage(std::string_view message, std::string_view name, std::string_view reason)
{
    writeErrorLine("");
    writeErrorLine(message);
    if (!name.empty())
        writeErrorLine(std::string(name) + ": " + std::string(reason) + ".");
    platform::failProgram(1);
}

void fatalNameTooLong(std::string_view name)
{
    // Kept here: the caller's text may be a temporary.
    static std::string held;
    held = name;
    tooLongName = held;
    fatalError(nameTooLong);
}

} // namespace run
