// settings/archiverCommand.cpp
// Archiver commands: splitting, locating the program, running the decompressor.
#include "settings/archiverCommand.h"

#include "platform/childProgram.h"
#include "platform/dirSearch.h"
#include "platform/environment.h"
#include "platform/paths.h"
#include "platform/trust.h"
#include "run/console.h"
#include "run/runState.h"
#include "settings/configFile.h"
#include "text/textUtilities.h"

#include <algorithm>

namespace settings {

namespace {

constexpr std::uint8_t anyEntry = 0x3F;
constexpr std::uint8_t archiverNotFound = 8;

} // namespace

// A directory or the volume label cannot be run, so only other entries count as a found file.
bool isUsableExistingFile(const text::ScratchText& path)
{
    std::uint8_t attributes = 0;
    if (!platform::queryAttributes(path, attributes))
        return false;
    return (attributes & (platform::attributeDirectory | platform::attributeVolume)) == 0 && isTrustedPath(path);
}

bool isTrustedPath(const text::ScratchText& path)
{
    const std::string_view whole = path.view();
    return !whole.empty() && whole.find_first_of("*?") == std::string_view::npos
           && platform::isTrustedFile(platform::hostPath(whole));
}

bool fileExists(const text::ScratchText& name)
{
    platform::SearchRecord search;
    return platform::findFirst(name, anyEntry, search) == 0;
}

bool usableFile(const text::ScratchText& name)
{
    return fileExists(name) && isTrustedPath(name);
}

namespace {

// The first candidate along the list that `found` takes (searchPath without the name as written).
text::ScratchText searchFolders(const text::ScratchText& name, std::string_view list,
                                bool (*found)(const text::ScratchText& path))
{
    // An element ends at a ";" or at the end of the list; a ";" at the very end opens no
    // further element, so only a leading or doubled ";" stands for the root.
    std::size_t position = 0;
    while (position < list.size()) {
        const std::size_t end = std::min(list.find(';', position), list.size());
        std::string candidate(list.substr(position, end - position));
        if (candidate.empty() || (candidate.back() != ':' && candidate.back() != '\\'))
            candidate += '\\';
        candidate += name.view();
        // Cut to fit, the candidate would name some other entry: it is passed over.
        if (candidate.size() <= text::scratchCapacity && found(text::ScratchText(candidate)))
            return text::ScratchText(candidate);
        position = end + 1;
    }
    return text::ScratchText();
}

bool namesNoFolder(const text::ScratchText& program)
{
    return program.view().find_first_of("\\/:") == std::string_view::npos;
}

} // namespace

text::ScratchText searchPath(const text::ScratchText& name, std::string_view list,
                             bool (*found)(const text::ScratchText& path))
{
    return found(name) ? name : searchFolders(name, list, found);
}

void resolveArchiver(ArchiverCommand& command)
{
    const text::ScratchText commandText = command.program;
    const std::string_view whole = commandText.view();
    const std::size_t close =
        !whole.empty() && whole.front() == '"' ? platform::closingQuote(whole, 0) : std::string_view::npos;
    if (close != std::string_view::npos) {
        const auto end = static_cast<std::int16_t>(close);
        command.program = text::slice(commandText, 2, static_cast<std::int16_t>(end - 1));
        command.arguments = text::extractWords(1, 99, text::slice(commandText, static_cast<std::int16_t>(end + 2), 255));
    } else {
        command.arguments = text::extractWords(2, 99, commandText);
        command.program = text::extractWords(1, 1, commandText);
    }

    // Where the host says so, the programs shipped beside Zorvak come before the current folder.
    const text::ScratchText beside = namesNoFolder(command.program)
                                         ? searchFolders(command.program, platform::programFolders().view(), isUsableExistingFile)
                                         : text::ScratchText();
    if (!beside.empty() && beside.length <= text::PathText::capacity)
        command.program = beside;
    // One planted in the current directory must not run in place of the one along PATH.
    else if (!usableFile(command.program)) {
        const text::ScratchText found =
            searchPath(command.program, platform::environmentValue("PATH"));
        // searchPath passes over a path that would be cut to fit.
        command.program = found;
    }
    // The host path judged last is the path run. Under the trust rule nobody but the user and
    // root can move or change what it names, so one check holds for every later run; the case
    // rule, though, maps a name afresh each time, and a stranger's entry of an exact name could
    // win a later mapping.
    command.hostProgram = platform::hostPath(command.program.view());
    if (!usableFile(command.program) || !platform::isTrustedFile(command.hostProgram))
        run::fatalError(archiverNotFound);
}

std::string selection(std::string_view fileSpecs, const text::ScratchText& directory)
{
    return std::string(fileSpecs) + " " + platform::quotedWord(std::string(directory.view()) + "\\");
}

std::uint16_t decompressorStatus(std::string_view selection)
{
    const ArchiverCommand& decompress = programSettings.decompress;
    const std::string argumentText = " " + decompress.arguments.str() + " "
                                     + platform::quotedWord(run::currentPacket->name.view()) + " "
                                     + std::string(selection);
    return runArchiver(decompress, argumentText);
}

std::uint16_t runArchiver(const ArchiverCommand& archiver, std::string_view argumentText)
{
    return platform::runHostProgram(archiver.hostProgram, argumentText);
}

bool runDecompressor(std::string_view selection)
{
    return decompressorStatus(selection) != 0;
}

} // namespace settings
