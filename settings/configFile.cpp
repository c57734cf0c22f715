// settings/configFile.cpp
// The program's settings: built-in defaults, then zorvak.cfg, made ready for use.
#include "settings/configFile.h"

#include "platform/environment.h"
#include "platform/ioStatus.h"
#include "platform/textFile.h"
#include "text/textUtilities.h"

namespace settings {

Settings programSettings;

namespace {

constexpr text::ScratchText configName = "zorvak.cfg";

// The current directory first, then ZORVAK, then the PATH; with none of them the root directory.
text::ScratchText findConfigFile()
{
    if (fileExists(configName))
        return configName;
    text::ScratchText path = platform::environmentValue("ZORVAK");
    if (path.empty())
        path = text::lowerCase(searchPath(configName, platform::environmentValue("PATH")));
    // Without the file name in it, the value names the directory that holds the file.
    if (text::positionOf(configName, path) == 0) {
        text::addTrailingBackslash(path);
        path = path + configName;
    }
    return path;
}

void applyLine(const text::ScratchText& rawLine)
{
    const text::ScratchText line = text::lowerCase(text::strip('b', ' ', rawLine));
    if (line.empty() || line.at(1) == ';')
        return;
    const std::uint8_t equalsAt = text::positionOf("=", line);
    // Split as written, such a line would hand a key word alone to its setting as the value.
    if (equalsAt == 0)
        return;
    const std::uint8_t keyLength = static_cast<std::uint8_t>(equalsAt - 1);
    const text::ScratchText key = text::strip('r', ' ', text::slice(line, 1, keyLength));
    const text::ScratchText value = text::strip(
        'l', ' ', text::rightPart(static_cast<std::uint8_t>(line.length - keyLength - 1), line));

    if (key == text::ScratchText("workpath"))
        programSettings.workPath = value;
    else if (key == text::ScratchText("compress"))
        programSettings.compress.program = value;
    else if (key == text::ScratchText("decompress"))
        programSettings.decompress.program = value;
    else if (key == text::ScratchText("personal"))
        programSettings.personalName = text::upperCase(text::padRight(value, text::shortCapacity, ' '));
}

} // namespace

void readConfigFile(const text::ScratchText& path)
{
    platform::TextFile file;
    platform::openTextFile(file, path);
    if (platform::takeIoStatus() == 0) {
        text::ScratchText line;
        while (platform::readLine(file, line))
            applyLine(line);
        platform::closeTextFile(file);
    }
    // A file that cannot be read leaves the settings read so far; its failure must not surface
    // at some later, unrelated check.
    platform::takeIoStatus();
}

void loadSettings()
{
    programSettings.workPath = ".\\";
    programSettings.compress.program = "pkzip.exe -m";
    programSettings.compress.arguments = "";
    programSettings.decompress.program = "pkunzip.exe -o";
    programSettings.decompress.arguments = "";
    programSettings.personalName = "";

    const text::ScratchText configPath = findConfigFile();
    if (fileExists(configPath))
        readConfigFile(configPath);

    text::addTrailingBackslash(programSettings.workPath);
    resolveArchiver(programSettings.compress);
    resolveArchiver(programSettings.decompress);
}

} // namespace settings
