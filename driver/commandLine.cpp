// driver/commandLine.cpp
// The entry's sequence: banner, usage text, settings, options, the new packet and the packet list.
#include "driver/commandLine.h"

#include "driver/mergeRun.h"
#include "driver/programState.h"
#include "platform/console.h"
#include "platform/dirSearch.h"
#include "platform/memoryPool.h"
#include "platform/parameters.h"
#include "platform/paths.h"
#include "replies/splitRun.h"
#include "run/console.h"
#include "settings/configFile.h"
#include "text/textUtilities.h"

#include <new> // placement new: a node's lifetime begins in pool memory
#include <string>
#include <string_view>

namespace driver {

namespace {

constexpr std::uint8_t searchAttributes = platform::attributeReadOnly | platform::attributeArchive;

bool holds(const text::ScratchText& value, const char* needle)
{
    return text::positionOf(needle, value) != 0;
}

bool isWildcardPattern(const text::PathText& name)
{
    return holds(name, "*") || holds(name, "?");
}

// 1,000 source packets and a copy buffer of 511 blocks fit the pool together.
static_assert(1000 * sizeof(run::PacketNode) + 511 * 128 <= platform::poolCapacity);

run::PacketNode* newPacketNode()
{
    return new (platform::poolAllocate(sizeof(run::PacketNode))) run::PacketNode{text::PathText(), nullptr};
}

// Fatal error 9 for a packet name, once the work directories, still empty, are gone again.
[[noreturn]] void stopNameTooLong(std::string_view name)
{
    removeWorkDirectories();
    run::fatalNameTooLong(name);
}

// The parameter whole into the name, with the default extension; fatal error 9 naming it as
// given when the name, `room` characters longer, would not fit a text.
void takePacketName(text::PathText& name, std::string_view given, std::size_t room = 0)
{
    const bool dotted = given.find('.') != std::string_view::npos;
    if (given.size() + (dotted ? 0 : 4) + room > text::PathText::capacity)
        stopNameTooLong(given);
    name = given;
    addDefaultExtension(name);
}

// Fills currentPacket from the pattern in its name: one node per match, in the search's order,
// the new packet's own file passed over. With no other match the node keeps the expanded pattern.
void expandPattern(std::string_view given)
{
    text::PathText& name = run::currentPacket->name;
    const std::string expanded = platform::expandFullPath(name);
    if (expanded.size() > text::PathText::capacity)
        stopNameTooLong(given);
    name = std::string_view(expanded);
    matchDirectory = platform::splitPath(name).directory;
    text::addTrailingBackslash(matchDirectory);

    platform::SearchRecord search;
    bool matched = false;
    searchStatus = platform::findFirst(name, searchAttributes, search);
    while (searchStatus == 0) {
        if (matchDirectory.length + search.name.length > text::PathText::capacity)
            stopNameTooLong(platform::exactHostPath(std::string(matchDirectory.view()) + search.name.str()));
        const text::ScratchText match = text::ScratchText(matchDirectory) + search.name;
        // The packet an earlier run made matches its own pattern; taking it would merge every
        // message again. The same file, not the same text: the name may be spelled otherwise.
        if (!platform::sameFile(match, run::newPacketName)) {
            if (matched)
                appendPacketNode();
            run::currentPacket->name = match;
            matched = true;
        }
        searchStatus = platform::findNext(search);
    }
}

} // namespace

void addDefaultExtension(text::PathText& name)
{
    if (!holds(name, "."))
        name = text::ScratchText(name) + ".qwk";
}

void appendPacketNode()
{
    run::PacketNode* node = newPacketNode();
    run::currentPacket->next = node;
    run::currentPacket = node;
}

namespace {

void printBannerLine()
{
    run::printLine(text::ScratchText(programName) + " " + programVersion
                   + " - joins two or more QWK mail packets into one");
}

} // namespace

void showBanner()
{
    // --version alone is the banner alone, for a script to read.
    if (platform::parameterCount() == 1 && platform::parameter(1) == text::ScratchText("--version")) {
        printBannerLine();
        platform::exitProgram(0);
    }
    run::printBlankLine();
    printBannerLine();
}

void showUsageWhenTooFew()
{
    if (platform::parameterCount() >= 2)
        return;
    const text::ScratchText only = platform::parameter(1);
    const bool asked = platform::parameterCount() == 1 && (only == text::ScratchText("--help")
                                                            || only == text::ScratchText("-h"));
    run::printBlankLine();
    run::printLine("Program to concatenate two or more QWK files into one.");
    run::printBlankLine();
    run::printLine(text::ScratchText("Syntax: ") + platform::parameter(0)
                   + " [-dworkpath] [--keep-duplicates] newqwk oldqwk1 [oldqwk2 ...]");
    run::printLine(text::ScratchText("        ") + platform::parameter(0)
                   + " [-dworkpath] --split-replies newqwk repfile");
    platform::exitProgram(asked ? 0 : 1);
}

void readOptions()
{
    const int count = platform::parameterCount();
    int index = 1;
    for (; index <= count; ++index) {
        paramIndex = static_cast<std::uint16_t>(index);
        optionText = platform::parameter(index);
        // Length tested first: an empty parameter, or "-" alone, has no character to compare.
        if (optionText.empty() || optionText.at(1) != '-')
            break;
        if (platform::wholeParameter(index) == "--split-replies")
            splitRepliesAsked = true;
        else if (platform::wholeParameter(index) == "--keep-duplicates")
            keepDuplicates = true;
        else if (optionText.length >= 2 && optionText.at(2) == 'd') {
            const std::string_view whole = platform::wholeParameter(index);
            settings::givenWorkPath = {whole.substr(2), whole.size() <= optionText.capacity};
            settings::programSettings.workPath = text::slice(optionText, 3, optionText.length);
            text::addTrailingBackslash(settings::programSettings.workPath);
        }
    }
    // A loop through every parameter stays at the last one, which then names the new packet.
    if (index > count)
        paramIndex = static_cast<std::uint16_t>(count);
    firstSourceIndex = static_cast<std::uint16_t>(paramIndex + 1);
}

void takeNewPacketName()
{
    // An existing file of the new packet's name is set aside as NAME + ".!!!old"; cut, that name
    // would be another file's.
    takePacketName(run::newPacketName, platform::wholeParameter(paramIndex), std::string_view(".!!!old").size());
    ++paramIndex;
}

void buildPacketList()
{
    const int count = platform::parameterCount();
    firstPacket = newPacketNode();
    run::currentPacket = firstPacket;
    while (paramIndex <= count) {
        const std::string_view given = platform::wholeParameter(paramIndex);
        takePacketName(run::currentPacket->name, given);
        run::currentPacket->next = nullptr;
        if (isWildcardPattern(run::currentPacket->name))
            expandPattern(given);
        ++paramIndex;
        if (paramIndex <= count)
            appendPacketNode();
    }
}

void runProgram()
{
    showBanner();
    showUsageWhenTooFew();
    settings::loadSettings();
    readOptions();
    makeWorkDirectories();
    if (splitRepliesAsked)
        replies::splitReplies(paramIndex);
    takeNewPacketName();
    testSourceNamed();
    buildPacketList();
    mergePackets();
}

} // namespace driver
