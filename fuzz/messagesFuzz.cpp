// fuzz/messagesFuzz.cpp
// Fuzz target: any bytes as MESSAGES.DAT, walked by countMessageBlocks and by the index scan.
//
// Both walks are compared with a plain walk over the bytes, and the index files the scan writes
// into the work directory with the records that walk calls for, byte for byte. Nothing may
// appear anywhere else, and the scan's checked steps must never end the program here.
#include "fuzz/fuzzSupport.h"
#include "index/indexScan.h"
#include "messages/messageFile.h"
#include "platform/ioStatus.h"
#include "platform/recordFile.h"
#include "run/runState.h"
#include "settings/configFile.h"
#include "text/textUtilities.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace {

using fuzz::require;
namespace fs = fuzz::fs;

fs::path messagesPath;
fs::path newDir;

struct Header {
    std::int32_t block;
    std::uint16_t conference;
    std::string recipient;
};

// The block count field by its own rule: blanks off both ends (the number rule skips the leading
// ones itself), then the number rule.
std::int16_t referenceCount(std::string_view field)
{
    while (!field.empty() && field.back() == ' ')
        field.remove_suffix(1);
    return reference::textToInt(field);
}

// Header to header from block 1 while a whole block is there and its count is positive.
std::vector<Header> referenceWalk(std::string_view file, std::int32_t& totalBlocks)
{
    std::vector<Header> headers;
    totalBlocks = 0;
    const std::size_t blocks = file.size() / 128;
    std::int64_t block = 1;
    while (block < static_cast<std::int64_t>(blocks)) {
        const std::string_view bytes = file.substr(static_cast<std::size_t>(block) * 128, 128);
        const std::int32_t count = referenceCount(bytes.substr(116, 6));
        if (count <= 0)
            break;
        const auto low = static_cast<unsigned char>(bytes[123]);
        const auto high = static_cast<unsigned char>(bytes[124]);
        headers.push_back({static_cast<std::int32_t>(block),
                           static_cast<std::uint16_t>(high == ' ' ? low : low | high << 8),
                           std::string(bytes.substr(21, 25))});
        totalBlocks += count;
        block += count;
    }
    return headers;
}

std::string indexName(std::uint16_t conference)
{
    char name[16];
    std::snprintf(name, sizeof name, "%03u.NDX", static_cast<unsigned>(conference));
    return name;
}

std::string upper(std::string s)
{
    for (char& c : s)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return s;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    const fs::path& root = fuzz::makeScratch();
    messagesPath = root / "MESSAGES.DAT";
    newDir = root / "new";
    fs::create_directory(newDir);
    fuzz::silenceStandardOutput();
    run::workNewDir = text::ScratchText(newDir.string());
    require(run::workNewDir.view() == newDir.string(), "the scratch path does not fit a work directory");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view file(reinterpret_cast<const char*>(data), size);
    fuzz::writeFile(messagesPath, data, size);
    std::int32_t expectedBlocks = 0;
    const std::vector<Header> headers = referenceWalk(file, expectedBlocks);

    // Half the inputs mark the first message as the user's, so PERSONAL.NDX is written too.
    std::string personal;
    if (size % 2 == 1 && !headers.empty())
        personal = upper(headers.front().recipient);
    settings::programSettings.personalName = text::ScratchText(personal);

    platform::ioStatus = 0;
    platform::openMode = platform::openReadWrite;
    messages::MessageFile messages;
    platform::openRecordFile(messages, text::ScratchText(messagesPath.string()), 128);
    require(platform::takeIoStatus() == 0, "the message file does not open");

    std::int32_t totalBlocks = -1;
    std::uint16_t messageCount = 0;
    messages::countMessageBlocks(messages, totalBlocks, messageCount);
    require(platform::ioStatus == 0, "the walk leaves a failure in ioStatus");
    require(totalBlocks == expectedBlocks, "the walk counts other blocks than the header rule");
    require(messageCount == headers.size(), "the walk counts other messages than the header rule");

    ndx::buildIndexes(messages);
    platform::closeRecordFile(messages);
    // The index records are held in the platform's buffers until something looks at the files.
    platform::settleRecordFiles();
    platform::ioStatus = 0;

    std::map<std::string, std::string> expected;
    for (const Header& header : headers) {
        const std::string record = reference::msbin(header.block + 1) + static_cast<char>(header.conference & 0xFF);
        expected[indexName(header.conference)] += record;
        if (!personal.empty() && upper(header.recipient) == personal)
            expected["PERSONAL.NDX"] += record;
    }
    std::map<std::string, std::string> written;
    for (const auto& entry : fs::directory_iterator(newDir)) {
        require(entry.is_regular_file() && !entry.is_symlink(), "the scan made something other than a file");
        written[entry.path().filename().string()] = fuzz::readFile(entry.path());
    }
    require(written == expected, "the index files differ from the records the headers call for");
    for (const auto& entry : fs::directory_iterator(fuzz::scratchRoot))
        require(entry.path() == messagesPath || entry.path() == newDir, "a file appeared outside the work directory");
    require(fuzz::readFile(messagesPath) == file, "the walks changed the message file");
    fuzz::emptyDirectory(newDir);
    return 0;
}
