// fuzz/configFuzz.cpp
// Fuzz target: any bytes as zorvak.cfg, read by the configuration reader and by loadSettings.
//
// The target runs in a scratch directory that holds empty pkzip.exe and pkunzip.exe, with PATH
// empty. Each input is read by readConfigFile and compared with a plain reading of the line
// rules; when both configured programs exist as written (the defaults do, and so do the quoted
// "pkzip.exe" and "pkunzip.exe") and may be run, loadSettings runs the whole way as well, so that
// it cannot end the program through fatal error 8 (nor 9: both commands fit).
#include "fuzz/fuzzSupport.h"
#include "platform/ioStatus.h"
#include "settings/archiverCommand.h"
#include "settings/configFile.h"
#include "text/textUtilities.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

using fuzz::require;

struct Expected {
    std::string workPath = ".\\";
    std::string compress = "pkzip.exe -m";
    std::string decompress = "pkunzip.exe -o";
    std::string personal;
    // What the reader must keep of each value as written, and whether its setting held it whole.
    std::string workPathWritten, compressWritten, decompressWritten;
    bool workPathFits = true, compressFits = true, decompressFits = true;
};

std::string lowered(std::string s)
{
    for (char& c : s)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return s;
}

std::string raised(std::string s)
{
    for (char& c : s)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return s;
}

// The value of a line as written, from the whole line: behind its first "=", blanks at both ends
// dropped.
std::string wholeValueWritten(const std::string& whole)
{
    std::string value = whole.substr(whole.find('=') + 1);
    const std::size_t first = value.find_first_not_of(' ');
    if (first == std::string::npos)
        return std::string();
    return value.substr(first, value.find_last_not_of(' ') - first + 1);
}

// `line` is the line's first 255 characters, `whole` all of it: the key comes from the first, a
// path or command from the second, so that one too long to hold is marked, not cut unseen.
void applyReferenceLine(std::string line, const std::string& whole, Expected& expected)
{
    const std::size_t first = line.find_first_not_of(' ');
    line = first == std::string::npos ? std::string() : line.substr(first, line.find_last_not_of(' ') - first + 1);
    line = lowered(line);
    if (line.empty() || line[0] == ';')
        return;
    const std::size_t equals = line.find('=');
    if (equals == std::string::npos)
        return; // taken as ignored: the other reading would set a key word as its own value
    std::string key = line.substr(0, equals);
    key.erase(key.find_last_not_of(' ') + 1);
    std::string value = line.substr(equals + 1);
    value.erase(0, value.find_first_not_of(' ') == std::string::npos ? value.size() : value.find_first_not_of(' '));
    const std::string valueWritten = wholeValueWritten(whole);
    const bool fits = valueWritten.size() <= 255;
    if (key == "workpath") {
        expected.workPath = lowered(valueWritten.substr(0, 255));
        expected.workPathWritten = valueWritten;
        expected.workPathFits = fits;
    } else if (key == "compress") {
        expected.compress = lowered(valueWritten.substr(0, 255));
        expected.compressWritten = valueWritten;
        expected.compressFits = fits;
    } else if (key == "decompress") {
        expected.decompress = lowered(valueWritten.substr(0, 255));
        expected.decompressWritten = valueWritten;
        expected.decompressFits = fits;
    }
    else if (key == "personal")
        expected.personal = raised((value + std::string(25, ' ')).substr(0, 25));
}

// A CR ends a line and takes an LF right after it along, a lone LF ends one too, Ctrl-Z ends the
// text, and a line keeps its first 255 characters (the values of paths and commands: all of it).
Expected referenceReading(std::string_view file)
{
    Expected expected;
    std::string line;
    std::string whole;
    bool any = false;
    for (std::size_t i = 0; i < file.size() && file[i] != 0x1A; ++i) {
        const char c = file[i];
        if (c == '\r' || c == '\n') {
            if (c == '\r' && i + 1 < file.size() && file[i + 1] == '\n')
                ++i;
            applyReferenceLine(line, whole, expected);
            line.clear();
            whole.clear();
            any = false;
            continue;
        }
        any = true;
        whole += c;
        if (line.size() < 255)
            line += c;
    }
    if (any)
        applyReferenceLine(line, whole, expected);
    return expected;
}

// A command that begins with a double quote closed by one before a blank (any character at or
// below it) or the end: where that closing quote stands; npos otherwise.
std::size_t referenceQuoteEnd(const std::string& command)
{
    if (command.empty() || command.front() != '"')
        return std::string::npos;
    for (std::size_t at = 1; at < command.size(); ++at)
        if (command[at] == '"' && (at + 1 == command.size() || static_cast<unsigned char>(command[at + 1]) <= 0x20))
            return at;
    return std::string::npos;
}

// Where the arguments of a command begin: at its second word, or at the first word behind the
// quoted program.
std::string referenceArguments(const std::string& command)
{
    const std::size_t quoteEnd = referenceQuoteEnd(command);
    if (quoteEnd != std::string::npos) {
        const std::size_t first = command.find_first_not_of(' ', quoteEnd + 1);
        return first == std::string::npos ? std::string() : command.substr(first, 253);
    }
    const std::size_t firstWord = command.find_first_not_of(' ');
    if (firstWord == std::string::npos)
        return std::string();
    const std::size_t gap = command.find(' ', firstWord);
    if (gap == std::string::npos)
        return std::string();
    const std::size_t second = command.find_first_not_of(' ', gap);
    return second == std::string::npos ? std::string() : command.substr(second, 253);
}

// The quoted program without its quotes, or the first word; when no second word follows, the
// rest of the text, blanks at its end included (a command cut at 255 characters can end in blanks).
std::string referenceProgram(const std::string& command)
{
    const std::size_t quoteEnd = referenceQuoteEnd(command);
    if (quoteEnd != std::string::npos)
        return command.substr(1, quoteEnd - 1);
    const std::size_t firstWord = command.find_first_not_of(' ');
    if (firstWord == std::string::npos)
        return std::string();
    const std::size_t gap = command.find(' ', firstWord);
    if (gap == std::string::npos || command.find_first_not_of(' ', gap) == std::string::npos)
        return command.substr(firstWord);
    return command.substr(firstWord, gap - firstWord);
}

std::string withBackslash(const std::string& path)
{
    if (!path.empty() && (path.back() == '\\' || path.back() == '/'))
        return path;
    return (path + "\\").substr(0, 255);
}

void checkRead(const Expected& expected)
{
    const settings::Settings& read = settings::programSettings;
    require(read.workPath.view() == expected.workPath, "workpath differs from the line rules");
    require(read.compress.program.view() == expected.compress, "compress differs from the line rules");
    require(read.decompress.program.view() == expected.decompress, "decompress differs from the line rules");
    require(read.personalName.view() == expected.personal, "personal differs from the line rules");
    const auto given = [](const settings::GivenText& text, const std::string& written, bool fits) {
        return text.fits == fits && text.text == written;
    };
    require(given(settings::givenWorkPath, expected.workPathWritten, expected.workPathFits),
            "workpath as written is not kept, or not marked when it does not fit");
    require(given(settings::givenCompress, expected.compressWritten, expected.compressFits),
            "compress as written is not kept, or not marked when it does not fit");
    require(given(settings::givenDecompress, expected.decompressWritten, expected.decompressFits),
            "decompress as written is not kept, or not marked when it does not fit");
}

void setDefaults()
{
    settings::programSettings = settings::Settings();
    settings::programSettings.workPath = ".\\";
    settings::programSettings.compress.program = "pkzip.exe -m";
    settings::programSettings.decompress.program = "pkunzip.exe -o";
    settings::givenWorkPath = {};
    settings::givenCompress = {};
    settings::givenDecompress = {};
}

// As resolveArchiver takes it, with PATH empty: the program, a file that may be run, where it is
// written.
bool programExists(const text::PathText& command)
{
    const std::string program = referenceProgram(command.str());
    return !program.empty() && settings::usableFile(text::ScratchText(program));
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    // The target works in its scratch directory, so libFuzzer must get its paths absolute.
    fuzz::makePathArgumentsAbsolute(argc, argv);
    const fuzz::fs::path& root = fuzz::makeScratch();
    fuzz::fs::current_path(root);
    fuzz::makeExecutable(root / "pkzip.exe");
    fuzz::makeExecutable(root / "pkunzip.exe");
    ::setenv("PATH", "", 1);
    ::unsetenv("ZORVAK");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::writeFile("zorvak.cfg", data, size);
    const std::string_view file(reinterpret_cast<const char*>(data), size);
    const Expected expected = referenceReading(file);

    setDefaults();
    platform::ioStatus = 0;
    settings::readConfigFile("zorvak.cfg");
    require(platform::ioStatus == 0, "the reading leaves a failure in ioStatus");
    checkRead(expected);

    // A command that does not fit ends loadSettings with fatal error 9, as a missing one with 8.
    if (!expected.compressFits || !expected.decompressFits
        || !programExists(settings::programSettings.compress.program)
        || !programExists(settings::programSettings.decompress.program))
        return 0;
    settings::loadSettings();
    const settings::Settings& loaded = settings::programSettings;
    require(loaded.workPath.view() == withBackslash(expected.workPath), "workPath lacks its trailing backslash");
    require(loaded.compress.program.view() == referenceProgram(expected.compress),
            "the compress program is not the command's first word");
    require(loaded.compress.arguments.view() == referenceArguments(expected.compress),
            "the compress arguments are not the rest of the command");
    require(loaded.decompress.program.view() == referenceProgram(expected.decompress),
            "the decompress program is not the command's first word");
    require(loaded.decompress.arguments.view() == referenceArguments(expected.decompress),
            "the decompress arguments are not the rest of the command");
    require(loaded.personalName.view() == expected.personal, "loadSettings reads personal differently");
    require(platform::ioStatus == 0, "loadSettings leaves a failure in ioStatus");
    return 0;
}
