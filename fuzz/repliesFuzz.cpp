// fuzz/repliesFuzz.cpp
// Fuzz target: the board map's reader and the split of a reply packet by board.
//
// The input, split at each 0xFE byte: ZORVAK.MAP, the merged control name, ZORVAK.MSG, and
// optionally HEADERS.DAT, VOTING.DAT and TODOOR.EXT. A map that reads must write back to what
// reads the same. A split that succeeds must hand out every reply once, each board's file being
// its ID block and whole replies, every keyed section on one of its headers.
#include "extras/boardMap.h"
#include "extras/keyedSections.h"
#include "fuzz/fuzzSupport.h"
#include "replies/replySplit.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace {

using fuzz::require;

bool sameMap(const extras::BoardMap& a, const extras::BoardMap& b)
{
    if (a.boards.size() != b.boards.size() || a.conferences.size() != b.conferences.size())
        return false;
    for (std::size_t i = 0; i < a.boards.size(); ++i)
        if (a.boards[i].id != b.boards[i].id || a.boards[i].controlName != b.boards[i].controlName)
            return false;
    // Written board by board, so compare as sets per board in the written order.
    std::vector<extras::MappedConference> ordered;
    for (std::size_t board = 0; board < a.boards.size(); ++board)
        for (const extras::MappedConference& c : a.conferences)
            if (c.board == board)
                ordered.push_back(c);
    for (std::size_t i = 0; i < ordered.size(); ++i)
        if (ordered[i].number != b.conferences[i].number || ordered[i].board != b.conferences[i].board
            || ordered[i].ownNumber != b.conferences[i].ownNumber)
            return false;
    return true;
}

// The header offsets of a board's file, walked by its block counts.
std::vector<std::uint64_t> headerOffsets(const std::string& messages)
{
    std::vector<std::uint64_t> offsets;
    for (std::size_t at = 128; at + 128 <= messages.size();) {
        offsets.push_back(at);
        const std::string count = messages.substr(at + 116, 6);
        const std::size_t blocks = static_cast<std::size_t>(std::stoul(count.substr(count.find_first_not_of(' '))));
        at += blocks * 128;
    }
    return offsets;
}

void requireOnHeaders(const std::string& file, const std::string& messages, const std::vector<std::uint64_t>& offsets)
{
    if (file.empty())
        return;
    std::string_view preamble;
    std::vector<extras::KeyedSection> sections;
    require(extras::cutKeyedFile(file, messages.size(), preamble, sections), "a board's keyed file is sound");
    for (const extras::KeyedSection& section : sections) {
        bool onHeader = false;
        for (std::uint64_t offset : offsets)
            onHeader = onHeader || offset == section.key;
        require(onHeader, "every section of a board's keyed file is on one of its headers");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t mark = input.find('\xFE', start);
        parts.push_back(input.substr(start, mark == std::string_view::npos ? std::string_view::npos : mark - start));
        if (mark == std::string_view::npos)
            break;
        start = mark + 1;
    }
    if (parts.size() < 3)
        return 0;

    extras::BoardMap map;
    std::string fault;
    if (!extras::readBoardMap(parts[0], map, fault)) {
        require(!fault.empty(), "a map that does not read says why");
        return 0;
    }
    extras::BoardMap again;
    require(extras::readBoardMap(extras::writeBoardMap(map), again, fault), "a written map reads");
    require(sameMap(map, again), "a written map reads as it was");

    replies::ReplyFiles files;
    files.messages = parts[2];
    if (parts.size() > 3)
        files.headers = parts[3];
    if (parts.size() > 4)
        files.voting = parts[4];
    if (parts.size() > 5)
        files.toDoor = parts[5];
    const replies::SplitOutcome outcome = replies::splitReplies(map, parts[1], files);
    if (!outcome.fault.empty()) {
        require(outcome.boards.empty(), "a failed split hands out nothing");
        return 0;
    }
    std::size_t replyBytes = 0;
    for (const replies::BoardReplies& board : outcome.boards) {
        require(board.board < map.boards.size(), "a board of the map");
        require(board.messages.size() >= 128 && board.messages.size() % 128 == 0, "whole blocks");
        std::string id = map.boards[board.board].id;
        id.resize(128, ' ');
        require(board.messages.compare(0, 128, id) == 0, "the first block is the board's ID");
        const std::vector<std::uint64_t> offsets = headerOffsets(board.messages);
        require(offsets.size() == board.replies, "the replies counted are the replies written");
        requireOnHeaders(board.headers, board.messages, offsets);
        requireOnHeaders(board.voting, board.messages, offsets);
        replyBytes += board.messages.size() - 128;
    }
    require(replyBytes == parts[2].size() - 128, "every reply goes to one board");
    return 0;
}
