// tests/referenceBoards.h
// A merge of several boards' packets worked out apart from the program's code: the boards, their
// numbering, the renumbered messages, CONTROL.DAT, ZORVAK.MAP and the files that follow.
#pragma once

#include "tests/referenceExtras.h"

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace reference {

// What one source packet gives the board rule.
struct BoardSource {
    std::string control;   // CONTROL.DAT, "" when none
    std::string doorId;    // DOOR.ID, "" when none
    std::string messages;  // MESSAGES.DAT
};

// Two index spaces meet here: boardOf and blocks have one entry per source, the other lists one
// per board. When no source has an ID, ids stays empty while numbers, names and controlNames still
// hold one entry, board 0.
struct Boards {
    std::vector<std::string> ids;                          // first seen first
    std::vector<std::size_t> boardOf;                      // per source
    std::vector<std::map<std::uint16_t, std::uint16_t>> numbers;   // per board: own -> merged
    std::vector<std::map<std::uint16_t, std::string>> names;       // per board: latest name line
    std::vector<std::string> controlNames;                 // "-" when none
    std::vector<std::pair<std::uint64_t, std::uint64_t>> blocks;  // per source: first block, count
};

// Hops from header to header: the six characters at offset 116 give a message's block count, its
// header included. With "3" in block 1 the next header is block 4. The walk ends at the first
// count that is blank, not all digits or zero, and what was summed until then is the result. Block
// 0 holds no message and is not counted.
inline std::int32_t sourceBlocks(const std::string& messages)
{
    std::int32_t total = 0;
    for (std::size_t block = 1; (block + 1) * 128 <= messages.size();) {
        std::string field = messages.substr(block * 128 + 116, 6);
        const std::size_t first = field.find_first_not_of(' ');
        if (first == std::string::npos)
            break;
        field = field.substr(first, field.find_last_not_of(' ') - first + 1);
        if (field.find_first_not_of("0123456789") != std::string::npos || std::stol(field) <= 0)
            break;
        total += static_cast<std::int32_t>(std::stol(field));
        block += static_cast<std::size_t>(std::stol(field));
    }
    return total;
}

// The number lies low byte first at offsets 123 and 124 of the header. A blank high byte counts as
// zero, so the bytes 05 20 (hex) give 5 and not 8197.
inline std::uint16_t conferenceAt(const std::string& messages, std::size_t offset)
{
    const auto low = static_cast<unsigned char>(messages[offset + 123]);
    const auto high = static_cast<unsigned char>(messages[offset + 124]);
    return high == ' ' ? low : static_cast<std::uint16_t>(low | (high << 8));
}

// Keys are compared without regard to case or surrounding blanks. The first CONTROLNAME line
// decides, even when its value is empty.
inline std::string doorControlName(const std::string& doorId)
{
    for (const TextLine& line : dosLines(doorId)) {
        const std::size_t equals = line.text.find('=');
        if (equals == std::string::npos)
            continue;
        std::string key = line.text.substr(0, equals);
        std::string value = line.text.substr(equals + 1);
        // An all-blank key or value comes out empty: the first erase gets npos and removes
        // everything, then npos + 1 wraps to 0 for the second.
        key.erase(0, key.find_first_not_of(" \t"));
        key.erase(key.find_last_not_of(" \t") + 1);
        for (char& c : key)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        if (key != "CONTROLNAME")
            continue;
        value.erase(0, value.find_first_not_of(" \t"));
        value.erase(value.find_last_not_of(" \t") + 1);
        return value;
    }
    return "";
}

// Takes two passes, since the tables per board can be sized only once every ID is known. The order
// of the sources matters: it sets the board order, which decides who keeps a disputed number, and
// the block ranges.
inline Boards boardsOf(const std::vector<BoardSource>& sources)
{
    Boards boards;
    for (const BoardSource& source : sources) {
        const std::string id = boardId(source.control);
        if (!id.empty() && std::find(boards.ids.begin(), boards.ids.end(), id) == boards.ids.end())
            boards.ids.push_back(id);
    }
    // At least one board, so that sources without an ID have a place to go.
    const std::size_t count = std::max<std::size_t>(boards.ids.size(), 1);
    std::vector<std::set<std::uint16_t>> used(count);
    boards.names.resize(count);
    boards.controlNames.assign(count, "-");
    std::uint64_t before = 0;
    for (const BoardSource& source : sources) {
        const auto at = std::find(boards.ids.begin(), boards.ids.end(), boardId(source.control));
        // A source without an ID is counted to board 0, the same one the first ID seen has.
        const std::size_t board = at == boards.ids.end() ? 0 : static_cast<std::size_t>(at - boards.ids.begin());
        boards.boardOf.push_back(board);
        if (const auto list = conferenceList(source.control))
            for (const auto& [number, name] : *list) {
                // Numbers come from the conference list and, below, from the message headers, so a
                // conference that only a message mentions gets a merged number too.
                used[board].insert(number);
                boards.names[board][number] = name;
            }
        const std::uint64_t blocks = static_cast<std::uint64_t>(sourceBlocks(source.messages));
        for (std::size_t block = 1; block <= blocks;) {
            used[board].insert(conferenceAt(source.messages, block * 128));
            std::string field = source.messages.substr(block * 128 + 116, 6);
            // sourceBlocks has already checked every count field reached here, so there is a digit
            // to find and the step is never zero.
            block += std::stoul(field.substr(field.find_first_not_of(' ')));
        }
        const std::string controlName = doorControlName(source.doorId);
        if (!controlName.empty())
            boards.controlNames[board] = controlName;
        // Merged messages start at block 1, behind one leading block. Sources of 4 and 6 blocks
        // get {1, 4} and {5, 6}.
        boards.blocks.emplace_back(before + 1, blocks);
        before += blocks;
    }
    std::set<std::uint16_t> taken;
    boards.numbers.resize(count);
    // Earlier boards win: a number stays as it is unless a board before this one has taken it. If
    // board 0 uses 1 and 2 and board 1 uses 1, 2 and 3, then board 1 keeps 3, and its 1 and 2
    // become 4 and 5.
    for (std::size_t board = 0; board < count; ++board) {
        std::vector<std::uint16_t> others;
        for (std::uint16_t number : used[board])
            if (!taken.count(number))
                boards.numbers[board][number] = number;
            else
                others.push_back(number);
        // Kept numbers are marked before any replacement is sought, so a replacement cannot land
        // on one of them.
        for (const auto& [own, merged] : boards.numbers[board])
            taken.insert(merged);
        std::uint32_t next = 1;
        for (std::uint16_t number : others) {
            while (taken.count(static_cast<std::uint16_t>(next)) || used[board].count(static_cast<std::uint16_t>(next)))
                ++next;
            boards.numbers[board][number] = static_cast<std::uint16_t>(next);
            taken.insert(static_cast<std::uint16_t>(next));
        }
    }
    return boards;
}

// Searches from the last source back for the first range that starts at or before the offset's
// block. With ranges {1, 4} and {5, 6}, offset 640 is block 5 and belongs to the second source. A
// source without messages shares its start with the next one, and the backward search then finds
// the later. Needs at least one source.
inline std::size_t boardOfOffset(const Boards& boards, std::uint64_t offset)
{
    for (std::size_t i = boards.blocks.size(); i-- > 0;)
        if (offset / 128 >= boards.blocks[i].first)
            return boards.boardOf[i];
    return boards.boardOf.front();
}

// The merged MESSAGES.DAT with each message's conference field set to its merged number where
// that differs from its own.
inline std::string apartMessages(std::string merged, const Boards& boards)
{
    for (std::size_t i = 0; i < boards.blocks.size(); ++i) {
        const auto [first, count] = boards.blocks[i];
        for (std::uint64_t block = first; block < first + count;) {
            const std::size_t offset = static_cast<std::size_t>(block) * 128;
            const std::uint16_t own = conferenceAt(merged, offset);
            // Throws if the number is unknown to the board, so `merged` must hold the same
            // messages in the same order as the sources given to boardsOf.
            const std::uint16_t number = boards.numbers[boards.boardOf[i]].at(own);
            // An unchanged number is not written back, since that would turn a blank high byte
            // into a zero byte.
            if (number != own) {
                merged[offset + 123] = static_cast<char>(number & 0xFF);
                merged[offset + 124] = static_cast<char>(number >> 8);
            }
            std::string field = merged.substr(offset + 116, 6);
            block += std::stoul(field.substr(field.find_first_not_of(' ')));
        }
    }
    return merged;
}

// Rebuilds the last source's file around a list of every board's conferences; without a readable
// list it comes back unchanged. Each name line starts with the board's ID, so at least one source
// must have had one.
inline std::string apartControl(const std::string& last, const Boards& boards)
{
    const auto list = conferenceList(last);
    if (!list)
        return last;
    std::string rest;
    const std::vector<TextLine> lines = dosLines(last, &rest);
    const std::string end = lines[10].end;
    std::string control;
    for (std::size_t i = 0; i < 10; ++i) {
        std::string text = lines[i].text;
        // Only the part after the first comma is replaced: "123,ABC" becomes "123,ZORVAK", and a
        // line without a comma gets one.
        if (i == 4)
            text = (text.find(',') == std::string::npos ? text + "," : text.substr(0, text.find(',') + 1)) + "ZORVAK";
        control += text + lines[i].end;
    }
    std::size_t total = 0;
    for (const auto& numbers : boards.numbers)
        total += numbers.size();
    // This line holds the last index and not the count: five conferences give 4.
    control += std::to_string(total - 1) + end;
    for (std::size_t board = 0; board < boards.numbers.size(); ++board)
        for (const auto& [own, merged] : boards.numbers[board]) {
            // A number found only in message headers has no name line, so its own number stands
            // in.
            const auto name = boards.names[board].find(own);
            control += std::to_string(merged) + end + boards.ids[board] + ": "
                       + (name == boards.names[board].end() ? std::to_string(own) : name->second) + end;
        }
    // Skips the old list, two lines per conference from index 11 on, and keeps what follows it.
    for (std::size_t i = 11 + 2 * list->size(); i < lines.size(); ++i)
        control += lines[i].text + lines[i].end;
    return control + rest;
}

// Under each BOARD line the merged number comes before the board's own: own 1 merged to 4 on board
// ABC gives "CONF 4 ABC 1". Without any ID the result is empty.
inline std::string boardMapFile(const Boards& boards)
{
    std::string map;
    for (std::size_t board = 0; board < boards.ids.size(); ++board) {
        map += "BOARD " + boards.ids[board] + " " + boards.controlNames[board] + "\r\n";
        for (const auto& [own, merged] : boards.numbers[board])
            map += "CONF " + std::to_string(merged) + " " + boards.ids[board] + " " + std::to_string(own) + "\r\n";
    }
    return map;
}

// Lines (ended by LF) that begin with `prefix` and a number get that number's merged one.
inline std::string renumberedLines(const std::string& text, const std::string& prefix,
                                   const std::map<std::uint16_t, std::uint16_t>& numbers)
{
    std::string result;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t end = text.find('\n', at);
        std::string line = text.substr(at, end == std::string::npos ? std::string::npos : end + 1 - at);
        at += line.size();
        if (line.rfind(prefix, 0) == 0) {
            const std::size_t digits = line.find_first_not_of(" \t", prefix.size());
            const std::size_t after = digits == std::string::npos ? std::string::npos : line.find_first_not_of("0123456789", digits);
            // The digits must end at a blank or the line's end, so "12abc" is not taken for 12.
            // With no digits at all, `after` equals `digits` and the line stays as it is.
            const bool ends = after != digits && (after == std::string::npos || std::string(" \t\r\n").find(line[after]) != std::string::npos);
            if (digits != std::string::npos && ends) {
                const std::string number = line.substr(digits, after == std::string::npos ? std::string::npos : after - digits);
                const auto own = conferenceNumber(number);
                // Only the digits are exchanged; the blanks before them and the line end after
                // them survive. Numbers above 65535 or unknown to the board are left alone.
                if (own && numbers.count(*own))
                    line = line.substr(0, digits) + std::to_string(numbers.at(*own)) + (after == std::string::npos ? "" : line.substr(after));
            }
        }
        result += line;
    }
    return result;
}

// HEADERS.DAT or VOTING.DAT of the merged packet with each section's "Conference:" value merged
// by the board its key's message came from.
inline std::string apartKeyed(const std::string& file, const Boards& boards)
{
    std::string result;
    std::optional<std::size_t> board;   // none before the first key line
    std::string section;
    std::size_t at = 0;
    // A section is held back until it is complete, then renumbered by the board in force. Text
    // before the first key passes through unchanged.
    const auto flush = [&] {
        result += board ? renumberedLines(section, "Conference:", boards.numbers[*board]) : section;
        section.clear();
    };
    while (at < file.size()) {
        const std::size_t end = file.find('\n', at);
        const std::string line = file.substr(at, end == std::string::npos ? std::string::npos : end + 1 - at);
        at += line.size();
        const std::size_t close = line.find(']');
        if (line[0] == '[' && close != std::string::npos && close > 1
            && line.substr(1, close - 1).find_first_not_of("0123456789abcdefABCDEF") == std::string::npos) {
            // Must come before `board` changes, or the finished section would be renumbered by the
            // next section's board.
            flush();
            // Keys are byte offsets into the merged messages, in hexadecimal: "[280]" is 640,
            // block 5.
            board = boardOfOffset(boards, std::stoull(line.substr(1, close - 1), nullptr, 16));
        }
        section += line;
    }
    // No key line follows the last section, so it is written out here.
    flush();
    return result;
}

} // namespace reference
