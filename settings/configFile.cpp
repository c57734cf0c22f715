// settings/configFile.cpp
// The program's settings: built-in defaults, then zorvak.cfg, made ready for use.
#include "settings/configFile.h"

#include "platform/dirSearch.h"
#include "platform/environment.h"
#include "platform/ioStatus.h"
#include "platform/textFile.h"
#include "run/console.h"
#include "text/textUtilities.h"

namespace settings {

Settings programSettings;
GivenText givenWorkPath;
GivenText givenCompress;
GivenText givenDecompress;

namespace {

// The values as written in zorvak.cfg, whole however long, which the given texts name.
std::string workPathAsWritten;
std::string compressAsWritten;
std::string decompressAsWritten;

template <std::uint8_t Capacity>
void storeGiven(text::BoundedText<Capacity>& setting, GivenText& given, std::string& held, std::string_view asWritten)
{
    setting = text::lowerCase(text::ScratchText(asWritten));
    held = asWritten;
    given = {held, asWritten.size() <= Capacity};
}

// The value of a line as written, taken from the whole line: in a line longer than a text holds,
// the value's end is cut off, and a cut work path or command must not pass for a whole one.
std::string_view wholeValue(std::string_view whole)
{
    const std::size_t equals = whole.find('=');
    std::string_view value = whole.substr(equals + 1);
    const std::size_t first = value.find_first_not_of(' ');
    if (first == std::string_view::npos)
        return {};
    value = value.substr(first);
    return value.substr(0, value.find_last_not_of(' ') + 1);
}

constexpr text::ScratchText configName = "zorvak.cfg";

// A zorvak.cfg that is not a regular file counts as not found: a FIFO would block the reading for
// ever, a device such as /dev/zero never end it. A link counts as what it leads to; anything that
// is neither a file nor a directory is a system entry to the platform. One that is not trusted (a
// stranger could have planted or changed it, or it was downloaded) counts as not found too.
bool isConfigFile(const text::ScratchText& path)
{
    std::uint8_t attributes = 0;
    return platform::queryAttributes(path, attributes)
           && (attributes & (platform::attributeDirectory | platform::attributeSystem | platform::attributeVolume)) == 0
           && isTrustedPath(path);
}

// The current directory first, then ZORVAK, then the PATH; with none of them the root directory.
text::ScratchText findConfigFile()
{
    if (isConfigFile(configName))
        return configName;
    const std::string zorvak = platform::environmentValue("ZORVAK");
    text::ScratchText path(zorvak);
    if (path.empty())
        path = text::lowerCase(searchPath(configName, platform::environmentValue("PATH"), isConfigFile));
    // Without the file name in it, the value names the directory that holds the file.
    if (zorvak.size() > text::scratchCapacity)
        run::fatalNameTooLong(zorvak);
    if (text::positionOf(configName, path) == 0) {
        text::addTrailingBackslash(path);
        // Cut, the value would name some other folder's settings.
        if (path.length + configName.length > text::scratchCapacity)
            run::fatalNameTooLong(zorvak);
        path = path + configName;
    }
    return path;
}

void applyLine(const text::ScratchText& rawLine, std::string_view whole);

// The lines of the open file applied to the settings; the file closed.
void applyLines(platform::TextFile& file)
{
    text::ScratchText line;
    std::string whole;
    while (platform::readLine(file, line, &whole))
        applyLine(line, whole);
    platform::closeTextFile(file);
    // A file that cannot be read leaves the settings read so far; its failure must not surface
    // at some later, unrelated check.
    platform::takeIoStatus();
}

void applyLine(const text::ScratchText& rawLine, std::string_view whole)
{
    const text::ScratchText stripped = text::strip('b', ' ', rawLine);
    const text::ScratchText line = text::lowerCase(stripped);
    if (line.empty() || line.at(1) == ';')
        return;
    const std::uint8_t equalsAt = text::positionOf("=", line);
    // Split as written, such a line would hand a key word alone to its setting as the value.
    if (equalsAt == 0)
        return;
    const std::uint8_t keyLength = static_cast<std::uint8_t>(equalsAt - 1);
    const text::ScratchText key = text::strip('r', ' ', text::slice(line, 1, keyLength));
    // Lowering keeps every byte in its place, so the value as written lies where the value does.
    const text::ScratchText asWritten = text::strip(
        'l', ' ', text::rightPart(static_cast<std::uint8_t>(line.length - keyLength - 1), stripped));
    const text::ScratchText value = text::lowerCase(asWritten);

    if (key == text::ScratchText("workpath"))
        storeGiven(programSettings.workPath, givenWorkPath, workPathAsWritten, wholeValue(whole));
    else if (key == text::ScratchText("compress"))
        storeGiven(programSettings.compress.program, givenCompress, compressAsWritten, wholeValue(whole));
    else if (key == text::ScratchText("decompress"))
        storeGiven(programSettings.decompress.program, givenDecompress, decompressAsWritten, wholeValue(whole));
    else if (key == text::ScratchText("personal"))
        programSettings.personalName = text::upperCase(text::padRight(value, text::shortCapacity, ' '));
}

} // namespace

void stopWhenCut(const GivenText& given)
{
    if (!given.fits)
        run::fatalNameTooLong(given.text);
}

void readConfigFile(const text::ScratchText& path)
{
    platform::TextFile file;
    platform::openTextFile(file, path);
    if (platform::takeIoStatus() == 0)
        applyLines(file);
}

void loadSettings()
{
    programSettings.workPath = ".\\";
    programSettings.compress.program = "pkzip.exe -m";
    programSettings.compress.arguments = "";
    programSettings.decompress.program = "pkunzip.exe -o";
    programSettings.decompress.arguments = "";
    programSettings.personalName = "";
    givenWorkPath = GivenText();
    givenCompress = GivenText();
    givenDecompress = GivenText();

    // Opened once, judged again on the open file and read from it: a link swapped after the
    // search cannot hand over another file.
    const text::ScratchText configPath = findConfigFile();
    platform::TextFile file;
    if (isConfigFile(configPath) && platform::openTrustedTextFile(file, configPath))
        applyLines(file);

    text::addTrailingBackslash(programSettings.workPath);
    stopWhenCut(givenCompress);
    stopWhenCut(givenDecompress);
    resolveArchiver(programSettings.compress);
    resolveArchiver(programSettings.decompress);
}

} // namespace settings
