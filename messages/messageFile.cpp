// messages/messageFile.cpp
// The header fields of a message block and the walk over the message headers.
#include "messages/messageFile.h"

#include "messages/errorSites.h"
#include "platform/ioStatus.h"
#include "text/textUtilities.h"

namespace messages {

namespace {

constexpr std::uint8_t recipientOffset = 21;
constexpr std::uint8_t recipientWidth = 25;
constexpr std::uint8_t blockCountOffset = 116;
constexpr std::uint8_t blockCountWidth = 6;
constexpr std::uint8_t conferenceOffset = 123;

// A field on the bytes where they lie: no text is built for it, for every header of every walk.
std::string_view field(const MessageHeader& header, std::uint8_t offset, std::uint8_t width)
{
    return std::string_view(reinterpret_cast<const char*>(header.bytes) + offset, width);
}

} // namespace

std::string_view recipient(const MessageHeader& header)
{
    return field(header, recipientOffset, recipientWidth);
}

std::int16_t blockCount(const MessageHeader& header)
{
    // Digits with blanks around them, as nearly every header has it, read in one pass: this runs
    // twice for every message. Anything else takes the general rule.
    const std::string_view count = field(header, blockCountOffset, blockCountWidth);
    std::size_t i = 0;
    while (i < count.size() && count[i] == ' ')
        ++i;
    const std::size_t digitsFrom = i;
    std::uint32_t number = 0;
    while (i < count.size() && count[i] >= '0' && count[i] <= '9')
        number = number * 10 + static_cast<std::uint32_t>(count[i++] - '0');
    const std::size_t digitsTo = i;
    while (i < count.size() && count[i] == ' ')
        ++i;
    if (digitsTo > digitsFrom && i == count.size())
        return static_cast<std::int16_t>(static_cast<std::uint16_t>(number & 0xFFFFu));
    return text::viewToInt(text::stripEnds(count, ' ', true, true));
}

std::uint16_t conference(const MessageHeader& header)
{
    const unsigned char low = header.bytes[conferenceOffset];
    const unsigned char high = header.bytes[conferenceOffset + 1];
    if (high == ' ')
        return low;
    return static_cast<std::uint16_t>(low | (high << 8));
}

void countMessageBlocks(MessageFile& file, std::int32_t& totalBlocks, std::uint16_t& messageCount)
{
    totalBlocks = 0;
    messageCount = 0;
    MessageHeader header;
    for (;;) {
        platform::seekRecord(file, totalBlocks + 1);
        if (platform::takeIoStatus() != 0)
            return;
        // Fewer than one whole block is the end of the file (a partial last block is never a
        // header); a failure the system reports is not, and ending the walk there would leave the
        // packet's other messages out of the merge without a word.
        std::uint16_t moved = 0;
        platform::readRecords(file, header.bytes, 1, moved);
        platform::checkIoStatus(site::messageWalkRead);
        if (moved < 1)
            return;
        const std::int32_t count = blockCount(header);
        if (count > 0) {
            totalBlocks += count;
            ++messageCount;
        }
        const bool atEnd = platform::endOfFile(file);
        platform::checkIoStatus(site::messageWalkEndOfFile);
        if (atEnd || count <= 0)
            return;
    }
}

} // namespace messages
