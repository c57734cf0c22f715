// replies/replySplit.cpp
// The replies a reader wrote for a merged packet, split by board: plain functions over bytes.
#include "replies/replySplit.h"

#include "extras/keyedSections.h"
#include "text/textUtilities.h"

#include <algorithm>
#include <cstdint>

namespace replies {

namespace {

// Splits the bytes of one reply packet into one set of files per board, without touching the disk.
// readReplies walks the message blocks first and notes where each reply lies, its board, and where
// it will lie in that board's file. splitKeyed uses those notes to hand out sections keyed by
// offset, writeReplies copies the replies under their new conference numbers, and splitToDoor
// comes last because it needs to know which boards already have something to send. They share one
// Split, whose fault says why a step returned false.
constexpr std::size_t blockSize = 128;
constexpr std::size_t numberField = 1;
constexpr std::size_t numberWidth = 7;
constexpr std::size_t toField = 21;
constexpr std::size_t toWidth = 25;
constexpr std::size_t countField = 116;
constexpr std::size_t countWidth = 6;
constexpr std::size_t conferenceField = 123;

std::string_view stripBlanks(std::string_view text)
{
    while (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ')
        text.remove_suffix(1);
    return text;
}

// Accepts digits only, so padded header fields are stripped first. The limit of ten digits keeps
// the sum far inside 64 bits until it is held against limit; on failure number keeps its old
// value.
bool readNumber(std::string_view text, std::uint32_t limit, std::uint32_t& number)
{
    if (text.empty() || text.size() > 10)
        return false;
    std::uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
    }
    if (value > limit)
        return false;
    number = static_cast<std::uint32_t>(value);
    return true;
}

bool sameIgnoringCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return text::upperLetter(x) == text::upperLetter(y);
           });
}

std::string filled(std::string_view text, std::size_t width)
{
    std::string field(text.substr(0, width));
    field.resize(width, ' ');
    return field;
}

// Replies are stored in the order they are read, so offset rises through the list; the binary
// search in splitKeyed depends on that.
struct Reply {
    std::size_t offset;   // of its header in ZORVAK.MSG
    std::size_t blocks;
    std::size_t board;
    std::uint16_t ownNumber;
    std::size_t newOffset;   // of its header in its board's file
};

struct BoardState {
    BoardReplies packet;
    // Starts at one block because block 0 of a board's file holds its ID, so the board's first
    // reply lies at 128.
    std::size_t size = blockSize;   // of its file so far
    bool sending = false;
};

// Shared by the steps of one split. The map is held by reference and byNumber points into its
// conferences, so the map must outlive this and stay unchanged.
struct Split {
    const extras::BoardMap& map;
    std::vector<const extras::MappedConference*> byNumber;   // 65,536 entries
    std::vector<Reply> replies;
    std::vector<BoardState> boards;   // one per board of the map
    std::string fault;
};

const extras::MappedConference* conferenceOf(const Split& split, std::uint32_t number)
{
    return number < split.byNumber.size() ? split.byNumber[number] : nullptr;
}

bool readReplies(Split& split, std::string_view messages)
{
    if (messages.size() < blockSize || messages.size() % blockSize != 0) {
        split.fault = "its ZORVAK.MSG is cut short";
        return false;
    }
    const std::string_view first = messages.substr(0, blockSize);
    const std::string_view rest = first.substr(std::min(mergedId.size(), first.size()));
    // Blanks and NULs both pass as filling after the ID; the literal needs its explicit length, or
    // the view would end before the NUL.
    if (!sameIgnoringCase(first.substr(0, mergedId.size()), mergedId)
        || rest.find_first_not_of(std::string_view(" \0", 2)) != std::string_view::npos) {
        split.fault = "its ZORVAK.MSG does not begin with the BBS ID ZORVAK, so it holds no replies to a merged packet";
        return false;
    }
    for (std::size_t at = blockSize; at < messages.size();) {
        const std::string_view header = messages.substr(at, blockSize);
        std::uint32_t blocks = 0;
        // The count includes the header block itself. A count of 0 is refused, since the loop
        // would then never move on.
        if (!readNumber(stripBlanks(header.substr(countField, countWidth)), 32767, blocks) || blocks == 0) {
            split.fault = "its ZORVAK.MSG holds no reply header at block " + std::to_string(at / blockSize);
            return false;
        }
        if (at + blocks * blockSize > messages.size()) {
            split.fault = "its ZORVAK.MSG is cut short";
            return false;
        }
        std::uint32_t number = 0;
        // A blank or non-numeric text field falls back on the binary one, low byte first: 0x2C
        // 0x01 gives 44 + 256 = 300.
        if (!readNumber(stripBlanks(header.substr(numberField, numberWidth)), 65535, number))
            number = static_cast<std::uint8_t>(header[conferenceField])
                     | static_cast<std::uint32_t>(static_cast<std::uint8_t>(header[conferenceField + 1])) << 8;
        const extras::MappedConference* conference = conferenceOf(split, number);
        if (conference == nullptr) {
            split.fault = "it holds a reply to conference " + std::to_string(number) + ", which ZORVAK.MAP does not list";
            return false;
        }
        // The board's size before this reply is added is the reply's new offset. Replies of 3, 2
        // and 2 blocks for boards A, B and A lie at 128, 512 and 768 in the merged file and get
        // new offsets 128, 128 and 512.
        std::size_t& boardSize = split.boards[conference->board].size;
        split.replies.push_back(Reply{at, blocks, conference->board, conference->ownNumber, boardSize});
        boardSize += blocks * blockSize;
        at += blocks * blockSize;
    }
    return true;
}

// The replacements keep the width of their fields, so a reply stays as long as readReplies counted
// it and the new offsets given to the keyed sections hold.
void writeReplies(Split& split, std::string_view messages, std::string_view mergedControlName)
{
    for (BoardState& board : split.boards)
        board.packet.messages = filled(split.map.boards[board.packet.board].id, blockSize);
    for (const Reply& reply : split.replies) {
        BoardReplies& board = split.boards[reply.board].packet;
        std::string blocks(messages.substr(reply.offset, reply.blocks * blockSize));
        blocks.replace(numberField, numberWidth, filled(std::to_string(reply.ownNumber), numberWidth));
        blocks[conferenceField] = static_cast<char>(reply.ownNumber & 0xFF);
        blocks[conferenceField + 1] = static_cast<char>(reply.ownNumber >> 8);
        const std::string& controlName = split.map.boards[reply.board].controlName;
        const std::string_view to = stripBlanks(std::string_view(blocks).substr(toField, toWidth));
        // The addressee changes only when the merged packet gave a control name, the reply is
        // addressed to it, and the map knows the board's own; otherwise it stays as the reader
        // wrote it.
        if (!mergedControlName.empty() && sameIgnoringCase(to, mergedControlName) && controlName != extras::noControlName)
            blocks.replace(toField, toWidth, filled(controlName, toWidth));
        board.messages += blocks;
        ++board.replies;
        split.boards[reply.board].sending = true;
    }
}

// Serves HEADERS.DAT and VOTING.DAT alike: file selects the member of BoardReplies that gets the
// result. A section's key must be exactly the offset of a reply header; one that falls inside a
// reply fails the whole split.
bool splitKeyed(Split& split, std::string_view bytes, std::size_t limit, std::string BoardReplies::*file,
                std::string_view name)
{
    std::string_view preamble;
    std::vector<extras::KeyedSection> sections;
    bool fits = extras::cutKeyedFile(bytes, limit, preamble, sections);
    std::vector<std::string> parts(split.boards.size());
    for (const extras::KeyedSection& section : sections) {
        const auto reply = std::lower_bound(split.replies.begin(), split.replies.end(), section.key,
                                            [](const Reply& r, std::uint64_t key) { return r.offset < key; });
        if (reply == split.replies.end() || reply->offset != section.key) {
            fits = false;
            break;
        }
        parts[reply->board] += extras::rekeyedSection(section, reply->newOffset);
    }
    if (!fits) {
        split.fault = "its " + std::string(name) + " does not fit its replies";
        return false;
    }
    // The preamble is repeated for each board that got a section; the others keep an empty text,
    // which means no such file.
    for (std::size_t board = 0; board < parts.size(); ++board)
        if (!parts[board].empty())
            split.boards[board].packet.*file = std::string(preamble) + parts[board];
    return true;
}

bool splitToDoor(Split& split, std::string_view bytes)
{
    std::vector<std::string> own(split.boards.size());
    std::string shared;
    while (!bytes.empty()) {
        const std::size_t end = bytes.find('\n');
        const std::string_view line = bytes.substr(0, end == std::string_view::npos ? bytes.size() : end + 1);
        bytes.remove_prefix(line.size());
        const std::size_t wordEnd = line.find(' ');
        const std::string_view command = line.substr(0, wordEnd);
        if (wordEnd == std::string_view::npos || !(sameIgnoringCase(command, "AREA") || sameIgnoringCase(command, "RESET"))) {
            shared += line;
            continue;
        }
        // In "AREA 1005 D" wordEnd is 4 and numberEnd is 9; only the digits between them are
        // replaced, and the rest of the line stays with its line end.
        const std::size_t numberEnd = std::min(line.find_first_of(" \r\n", wordEnd + 1), line.size());
        std::uint32_t number = 0;
        if (!readNumber(line.substr(wordEnd + 1, numberEnd - wordEnd - 1), 65535, number)) {
            shared += line;
            continue;
        }
        const extras::MappedConference* conference = conferenceOf(split, number);
        if (conference == nullptr) {
            split.fault = "its TODOOR.EXT names conference " + std::to_string(number) + ", which ZORVAK.MAP does not list";
            return false;
        }
        own[conference->board] += std::string(line.substr(0, wordEnd + 1)) + std::to_string(conference->ownNumber)
                                  + std::string(line.substr(numberEnd));
        split.boards[conference->board].sending = true;
    }
    // Waits until the lines are all read, since a late AREA line can still make a board one that
    // gets the shared lines. Those come first, then the board's own.
    for (std::size_t board = 0; board < own.size(); ++board)
        if (!own[board].empty() || (split.boards[board].sending && !shared.empty()))
            split.boards[board].packet.toDoor = shared + own[board];
    return true;
}

} // namespace

SplitOutcome splitReplies(const extras::BoardMap& map, std::string_view mergedControlName, const ReplyFiles& files)
{
    Split split{map, std::vector<const extras::MappedConference*>(65536, nullptr), {}, {}, {}};
    for (const extras::MappedConference& conference : map.conferences)
        split.byNumber[conference.number] = &conference;
    for (std::size_t board = 0; board < map.boards.size(); ++board)
        split.boards.push_back(BoardState{BoardReplies{board, {}, {}, {}, {}, 0}});

    SplitOutcome outcome;
    const std::size_t limit = files.messages.size();
    // The order matters: splitKeyed searches the replies that readReplies lists. A failure returns
    // the fault with no boards.
    if (!readReplies(split, files.messages)
        || (files.headers && !splitKeyed(split, *files.headers, limit, &BoardReplies::headers, "HEADERS.DAT"))
        || (files.voting && !splitKeyed(split, *files.voting, limit, &BoardReplies::voting, "VOTING.DAT"))) {
        outcome.fault = split.fault;
        return outcome;
    }
    writeReplies(split, files.messages, mergedControlName);
    if (files.toDoor && !splitToDoor(split, *files.toDoor)) {
        outcome.fault = split.fault;
        return outcome;
    }
    for (BoardState& board : split.boards)
        if (board.sending)
            outcome.boards.push_back(std::move(board.packet));
    return outcome;
}

} // namespace replies
