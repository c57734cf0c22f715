// replies/splitRun.cpp
// The run of --split-replies: the replies a reader wrote for a merged packet, one reply packet
// per board.
#include "replies/splitRun.h"

#include "extras/boardMap.h"
#include "platform/childProgram.h"
#include "platform/console.h"
#include "platform/dirSearch.h"
#include "platform/directories.h"
#include "platform/ioStatus.h"
#include "platform/parameters.h"
#include "platform/paths.h"
#include "platform/recordFile.h"
#include "platform/runCleanup.h"
#include "replies/replySplit.h"
#include "run/console.h"
#include "run/runState.h"
#include "settings/archiverCommand.h"
#include "settings/configFile.h"
#include "text/textUtilities.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace replies {

namespace {

// Runs the split from the command line to the finished packets. The map is extracted from the
// merged packet into workNewDir and the reply files into workOldDir; both are read into memory and
// split there, then each board's files are written to workNewDir and compressed into a packet in
// the reply packet's folder. The target paths are checked before the first existing packet is
// renamed. File calls report through a shared I/O status, which has to be taken before a later
// step tests it. A fatal error clears both work directories before it ends the program.
constexpr std::uint8_t anyEntry = 0x3F;
constexpr const char* setAsideSuffix = ".!!!old";
constexpr std::uint16_t chunkBytes = 32768;

// Set by splitReplies before the functions that use them run. The error messages name them, and
// the folder of replyName is where the board packets go.
text::PathText mergedName;
text::PathText replyName;

std::string shown(const text::ScratchText& name)
{
    return std::string(run::shownName(name).view());
}

text::ScratchText inDirectory(const text::PathText& directory, std::string_view name)
{
    return text::ScratchText(directory) + "\\" + text::ScratchText(name);
}

// Everything the run put in a work directory goes, then the directory.
void clearDirectory(const text::PathText& directory)
{
    // The names are collected before the first delete, so the search does not run over a directory
    // that is changing.
    std::vector<text::ScratchText> names;
    platform::SearchRecord search;
    for (std::uint16_t status = platform::findFirst(inDirectory(directory, "*.*"), anyEntry, search); status == 0;
         status = platform::findNext(search))
        names.push_back(search.name);
    for (const text::ScratchText& name : names)
        platform::deleteFile(inDirectory(directory, name.view()));
    platform::removeDirectory(directory);
    // A failed delete or removal is dropped here, so that the next check of the I/O status does
    // not take it for a failure of its own.
    platform::takeIoStatus();
}

// Clears the work directories before the message, as fatalMessage does not come back. Packets
// already made or set aside are dealt with by what makePackets registered.
[[noreturn]] void stop(std::string_view message, std::string_view name = {}, std::string_view reason = {})
{
    clearDirectory(run::workNewDir);
    clearDirectory(run::workOldDir);
    run::fatalMessage(message, name, reason);
}

std::string splitError()
{
    return "Error splitting the replies of " + shown(replyName) + ".";
}

// A file's bytes; nothing when it cannot be opened.
std::optional<std::string> readWholeFile(const text::ScratchText& path)
{
    platform::RecordFile file;
    // The open mode is shared with later opens, so it goes back to read and write right after this
    // one, before the status can cause a return.
    platform::openMode = platform::openReadOnly;
    platform::openRecordFile(file, path, 1);
    platform::openMode = platform::openReadWrite;
    if (platform::takeIoStatus() != 0)
        return std::nullopt;
    std::string bytes;
    std::vector<char> buffer(chunkBytes);
    for (;;) {
        std::uint16_t moved = 0;
        platform::readRecords(file, buffer.data(), chunkBytes, moved);
        if (platform::takeIoStatus() != 0) {
            platform::closeRecordFile(file);
            platform::takeIoStatus();
            return std::nullopt;
        }
        // A read of nothing is the end of the file; an empty file thus gives an empty text, not
        // nullopt.
        if (moved == 0)
            break;
        bytes.append(buffer.data(), moved);
    }
    platform::closeRecordFile(file);
    platform::takeIoStatus();
    return bytes;
}

bool writeWholeFile(const text::ScratchText& path, std::string_view bytes)
{
    platform::RecordFile file;
    platform::createRecordFile(file, path, 1);
    // A failed create leaves the status set, so nothing is written then. The count of one write is
    // 16 bits wide: 100,000 bytes go out as 65,535 and 34,465.
    while (!bytes.empty() && platform::ioStatus == 0) {
        const std::size_t count = bytes.size() < 65535 ? bytes.size() : 65535;
        platform::writeRecords(file, bytes.data(), static_cast<std::uint16_t>(count));
        bytes.remove_prefix(count);
    }
    platform::closeRecordFile(file);
    // Asked only after the close, so a failure there counts too.
    return platform::takeIoStatus() == 0;
}

// The parameter whole, with `extension` added when it holds no "."; fatal error 9 when it does not fit.
text::PathText takeName(int index, std::string_view extension)
{
    const std::string_view given = platform::wholeParameter(index);
    const std::string name = std::string(given) + (given.find('.') == std::string_view::npos ? std::string(extension) : "");
    if (name.size() > text::PathText::capacity) {
        clearDirectory(run::workNewDir);
        clearDirectory(run::workOldDir);
        run::fatalNameTooLong(given);
    }
    return text::PathText(name);
}

// An existing regular file is what both packets must be; the decompressor's failure would not say why.
void requirePacketFile(const text::PathText& name, const std::string& message)
{
    std::uint8_t attributes = 0;
    if (!platform::queryAttributes(name, attributes))
        stop(message, shown(name), "no such file");
    if ((attributes & platform::attributeDirectory) != 0)
        stop(message, shown(name), "is a folder");
}

std::uint16_t decompress(const text::PathText& packet, std::string_view selection)
{
    const settings::ArchiverCommand& command = settings::programSettings.decompress;
    return settings::runArchiver(command, " " + command.arguments.str() + " " + platform::quotedWord(packet.view()) + " "
                                              + std::string(selection));
}

// The board map and the merged packet's control name, from NEWQWK.
extras::BoardMap readMap(std::string& mergedControlName)
{
    const std::string message = "Error extracting ZORVAK.MAP from mail packet, " + shown(mergedName) + ".";
    requirePacketFile(mergedName, message);
    const std::uint16_t status = decompress(mergedName, settings::selection("ZORVAK.MAP DOOR.ID", run::workNewDir));
    // Only the high byte stops the run here, while readReplyPacket wants a status of 0. Whether
    // ZORVAK.MAP came out is settled by reading it below.
    if ((status >> 8) != 0)
        stop(message);
    const text::ScratchText mapPath = inDirectory(run::workNewDir, "ZORVAK.MAP");
    const std::optional<std::string> mapBytes = readWholeFile(mapPath);
    if (!mapBytes)
        stop(message, shown(mergedName), "it holds no ZORVAK.MAP, so it is no merge of packets from several boards");
    extras::BoardMap map;
    std::string fault;
    if (!extras::readBoardMap(*mapBytes, map, fault))
        stop(message, shown(mergedName), "its ZORVAK.MAP cannot be read: " + fault);
    // The ID becomes part of the file names ID.REP and ID.MSG, so it is checked before a path is
    // built from it.
    for (const extras::MappedBoard& board : map.boards)
        if (!extras::isPlainBoardId(board.id))
            stop(message, shown(mergedName), "its ZORVAK.MAP names board " + board.id + ", which cannot name a reply packet");
    const text::ScratchText doorPath = inDirectory(run::workNewDir, "DOOR.ID");
    // DOOR.ID is optional: without it the control name stays empty and no reply gets another
    // addressee.
    if (const std::optional<std::string> doorId = readWholeFile(doorPath))
        mergedControlName = extras::controlNameOf(*doorId);
    // Both go now because the compressor later takes "*.*" from this directory, and they would end
    // up in the boards' packets.
    platform::deleteFile(mapPath);
    platform::deleteFile(doorPath);
    platform::takeIoStatus();
    return map;
}

// Owns the bytes that the views in ReplyFiles point to, so it has to live until the split is done.
struct ReplyPacket {
    std::string messages;
    std::optional<std::string> headers, voting, toDoor;
};

ReplyPacket readReplyPacket()
{
    const std::string message = "Error extracting reply packet, " + shown(replyName) + ".";
    requirePacketFile(replyName, message);
    if (decompress(replyName, settings::selection("*.*", run::workOldDir)) != 0)
        stop(message);
    ReplyPacket packet;
    bool anyMessages = false;
    std::vector<text::ScratchText> names;
    platform::SearchRecord search;
    for (std::uint16_t status = platform::findFirst(inDirectory(run::workOldDir, "*.*"), anyEntry, search);
         status == 0; status = platform::findNext(search))
        names.push_back(search.name);
    for (const text::ScratchText& name : names) {
        const text::ScratchText upper = text::upperCase(name);
        std::optional<std::string>* slot = upper == text::ScratchText("HEADERS.DAT")  ? &packet.headers
                                           : upper == text::ScratchText("VOTING.DAT") ? &packet.voting
                                           : upper == text::ScratchText("TODOOR.EXT") ? &packet.toDoor
                                                                                      : nullptr;
        const bool isMessages = upper == text::ScratchText("ZORVAK.MSG");
        // Stops for a file of another name, and for a second one whose name differs only in case,
        // since its slot is already filled.
        if ((slot == nullptr && !isMessages) || (slot != nullptr && *slot) || (isMessages && anyMessages))
            stop(splitError(), shown(replyName),
                 "it holds " + std::string(name.view()) + " besides the replies, which cannot be split by board");
        std::optional<std::string> bytes = readWholeFile(inDirectory(run::workOldDir, name.view()));
        if (!bytes)
            stop(message);
        if (isMessages) {
            packet.messages = std::move(*bytes);
            anyMessages = true;
        } else {
            *slot = std::move(bytes);
        }
    }
    if (!anyMessages)
        stop(splitError(), shown(replyName), "it holds no ZORVAK.MSG");
    clearDirectory(run::workOldDir);
    return packet;
}

// One per board of the outcome and in the same order, so makePackets pairs them by index. setAside
// turns true only when the rename has succeeded.
struct Target {
    text::PathText path;       // REPFILE's folder + ID + ".REP"
    text::PathText existing;   // the file of that name there is, as it is spelled; empty when none
    bool setAside = false;
};

text::ScratchText existingFile(const text::PathText& path)
{
    platform::SearchRecord search;
    if (platform::findFirst(path, platform::attributeHidden, search) != 0)
        return text::ScratchText();
    return platform::splitPath(path).directory + search.name;
}

// Checks the paths of all boards and renames nothing, so a refusal for the last board leaves the
// packets of the others as they were.
std::vector<Target> prepareTargets(const extras::BoardMap& map, const std::vector<BoardReplies>& boards)
{
    const text::ScratchText folder = platform::splitPath(replyName).directory;
    std::vector<Target> targets;
    for (const BoardReplies& board : boards) {
        const std::string path = std::string(folder.view()) + map.boards[board.board].id + ".REP";
        // The set-aside name is seven characters longer than the path and has to fit too.
        if (path.size() + std::string_view(setAsideSuffix).size() > text::PathText::capacity) {
            clearDirectory(run::workNewDir);
            clearDirectory(run::workOldDir);
            run::fatalNameTooLong(path);
        }
        Target target{text::PathText(path), text::PathText(existingFile(text::PathText(path))), false};
        const std::string message = "Error compressing reply packet, " + shown(target.path) + ".";
        if (platform::sameFile(target.path, replyName))
            stop(message, shown(replyName), "it is the reply packet of board " + map.boards[board.board].id
                                                + ", which the split would replace");
        std::uint8_t attributes = 0;
        if (!target.existing.empty() && platform::queryAttributes(target.existing, attributes)
            && (attributes & platform::attributeDirectory) != 0)
            stop(message, shown(target.path), "is a folder");
        const text::ScratchText setAside = text::ScratchText(target.existing.empty() ? target.path : target.existing) + setAsideSuffix;
        // The rename in makePackets needs this name free, and a file found there may be an older
        // packet worth keeping.
        if (platform::queryAttributes(setAside, attributes))
            stop(message, shown(target.path), shown(setAside) + " is there from a run that was stopped: keep the packet you want, delete or rename the other");
        targets.push_back(target);
    }
    return targets;
}

// Works in three stages: set aside the packets that exist, make the new ones, then delete the old.
// Until keepReplacement is called, a failure at one board undoes the work for all of them.
void makePackets(const extras::BoardMap& map, const std::vector<BoardReplies>& boards, std::vector<Target>& targets)
{
    // Every packet made so far goes and every set-aside one comes back, at a failure here as at an
    // interrupt: the end of the program takes back what is registered.
    const auto fail = [&](const Target& target) {
        stop("Error compressing reply packet, " + shown(target.path) + ".");
    };
    for (Target& target : targets) {
        if (target.existing.empty())
            continue;
        const text::ScratchText setAside = text::ScratchText(target.existing) + setAsideSuffix;
        // Registered before the rename, so an interrupt between the two is covered as well.
        platform::putBackOnFailure(setAside, target.existing);
        platform::renameFile(target.existing, setAside);
        if (platform::takeIoStatus() != 0)
            fail(target);
        target.setAside = true;
    }
    const settings::ArchiverCommand& compress = settings::programSettings.compress;
    for (std::size_t i = 0; i < boards.size(); ++i) {
        const BoardReplies& board = boards[i];
        Target& target = targets[i];
        const std::string& id = map.boards[board.board].id;
        const std::pair<std::string, const std::string*> files[] = {
            {id + ".MSG", &board.messages}, {"HEADERS.DAT", &board.headers},
            {"VOTING.DAT", &board.voting},  {"TODOOR.EXT", &board.toDoor}};
        // An empty text means the board has no such file, so none is written; messages holds at
        // least the ID block.
        for (const auto& [name, bytes] : files)
            if (!bytes->empty() && !writeWholeFile(inDirectory(run::workNewDir, name), *bytes))
                fail(target);
        const std::string arguments = " " + compress.arguments.str() + " " + platform::quotedWord(target.path.view()) + " "
                                      + platform::quotedWord(inDirectory(run::workNewDir, "*.*").view());
        // Whatever the compressor leaves is this run's; the name may reach it in a case of its own.
        platform::putBackOnFailure(text::ScratchText(), target.path);
        if (settings::runArchiver(compress, arguments) != 0)
            fail(target);
        // A compressor that does not move its files leaves them for the next board's packet.
        for (const auto& [name, bytes] : files)
            platform::deleteFile(inDirectory(run::workNewDir, name));
        // Deletes fail for files that were not written or that the compressor moved. That status
        // must not reach the next board's writeWholeFile, whose loop runs only while it is 0.
        platform::takeIoStatus();
    }
    // From here on nothing is taken back. This has to stand after the last packet and before the
    // deletes below, or a late failure would want back a file already gone.
    platform::keepReplacement();
    for (const Target& target : targets)
        if (target.setAside)
            platform::deleteFile(text::ScratchText(target.existing) + setAsideSuffix);
    // An old packet that cannot be deleted does not fail this run, but prepareTargets will stop a
    // later one over it.
    platform::takeIoStatus();
}

} // namespace

void splitReplies(int first)
{
    if (platform::parameterCount() != first + 1)
        stop("Error: --split-replies takes two names, the merged packet and the reply packet written for it.");
    mergedName = takeName(first, ".qwk");
    replyName = takeName(first + 1, ".rep");

    std::string mergedControlName;
    const extras::BoardMap map = readMap(mergedControlName);
    const ReplyPacket packet = readReplyPacket();
    ReplyFiles files;
    files.messages = packet.messages;
    if (packet.headers)
        files.headers = *packet.headers;
    if (packet.voting)
        files.voting = *packet.voting;
    if (packet.toDoor)
        files.toDoor = *packet.toDoor;
    const SplitOutcome outcome = replies::splitReplies(map, mergedControlName, files);
    if (!outcome.fault.empty())
        stop(splitError(), shown(replyName), outcome.fault);

    std::vector<Target> targets = prepareTargets(map, outcome.boards);
    makePackets(map, outcome.boards, targets);
    clearDirectory(run::workNewDir);
    clearDirectory(run::workOldDir);
    // A reply packet with only the ID block and no AREA or RESET lines serves no board; the run
    // then prints nothing and still ends with 0.
    if (!outcome.boards.empty())
        run::printBlankLine();
    for (const BoardReplies& board : outcome.boards)
        run::printLine(text::ScratchText(map.boards[board.board].id + ".REP: " + std::to_string(board.replies) + " replies."));
    platform::exitProgram(0);
}

} // namespace replies
