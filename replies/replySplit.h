// replies/replySplit.h
// The replies a reader wrote for a merged packet, split by board: plain functions over bytes.
#pragma once

#include "extras/boardMap.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace replies {

// The BBS ID a merged packet gives, so a reader names its replies ZORVAK.MSG in ZORVAK.REP.
inline constexpr std::string_view mergedId = "ZORVAK";

// What a reply packet holds; a file it lacks is empty.
struct ReplyFiles {
    std::string_view messages;              // ZORVAK.MSG
    std::optional<std::string_view> headers;   // HEADERS.DAT
    std::optional<std::string_view> voting;    // VOTING.DAT
    std::optional<std::string_view> toDoor;    // TODOOR.EXT
};

// One board's reply packet: ID.MSG, and each keyed file and TODOOR.EXT when it gets a line.
struct BoardReplies {
    std::size_t board = 0;   // index into the map's boards
    std::string messages;
    std::string headers;
    std::string voting;
    std::string toDoor;
    std::size_t replies = 0;
};

struct SplitOutcome {
    std::string fault;   // empty when split; else what the reply packet holds that cannot be
    std::vector<BoardReplies> boards;   // in the map's order, each board with something to send
};

// Block 0 of ZORVAK.MSG must hold ZORVAK (any case), blank-filled. Each reply's conference is
// its header's number field (offsets 1-7) when that holds a number, else its binary field
// (offsets 123-124); the map gives its board, and both fields get the board's own number. A
// reply addressed to `mergedControlName` (ignoring case; the merged DOOR.ID's) is addressed to
// its board's control name instead, when the map knows it. HEADERS.DAT and VOTING.DAT sections
// go with the reply whose header they are keyed by, under its offset in the board's file.
// TODOOR.EXT lines "AREA n ..." and "RESET n ..." go to the board of conference n, with its own
// number; its other lines to every board that gets a packet. A board with replies or such lines
// gets a packet.
SplitOutcome splitReplies(const extras::BoardMap& map, std::string_view mergedControlName, const ReplyFiles& files);

} // namespace replies
