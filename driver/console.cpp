// driver/console.cpp
// Console lines and the fatal errors that end a run in the program's own words.
#include "driver/console.h"

#include "driver/programState.h"
#include "platform/console.h"

namespace driver {

namespace {

// The line, its CR LF and the console service's end character share one 255-character text.
constexpr std::uint8_t lineTextCapacity = 252;

using MessageText = text::BoundedText<text::messageCapacity>;

text::ScratchText currentPacketName()
{
    // Codes 3 to 6 are raised only while a packet is being merged; an empty name beats a crash.
    return currentPacket != nullptr ? text::ScratchText(currentPacket->name) : text::ScratchText();
}

text::ScratchText composeMessage(std::uint8_t code)
{
    switch (code) {
    case 1:
        return "Error creating temporary work directory.";
    case 2:
        return "Error: You did not specify enough QWK filenames on the command line.";
    case 3:
        return text::ScratchText("Error extracting first mail packet, ") + currentPacketName();
    case 4:
        return text::ScratchText("Error extracting CONTROL.DAT file from mail packet, ") + currentPacketName() + ".";
    case 5:
        return text::ScratchText("Error extracting message file from mail packet, ") + currentPacketName() + ".";
    case 6:
        return text::ScratchText("Error concatenating file ") + currentPacketName() + ".";
    case 7:
        return text::ScratchText("Error compressing the new combined mail packet, ") + newPacketName + ".";
    case 8:
        return "Cannot find archive utility, make sure it is somewhere on your PATH.";
    default:
        return text::ScratchText();
    }
}

} // namespace

void printLine(const text::ScratchText& line)
{
    text::BoundedText<lineTextCapacity> cut = line;
    text::ScratchText whole = text::ScratchText(cut) + "\r\n";
    // One write per line, so a line never interleaves with a child's output.
    platform::writeStandardOutput(whole.chars, whole.length);
}

void printBlankLine()
{
    printLine(text::ScratchText());
}

void fatalError(std::uint8_t code)
{
    MessageText message = composeMessage(code);
    printBlankLine();
    printLine(message);
    platform::exitProgram(1);
}

} // namespace driver
