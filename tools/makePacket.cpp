// tools/makePacket.cpp
// makepacket: writes a sample QWK packet (CONTROL.DAT, MESSAGES.DAT, conference NDX files) as a zip.
#include "archivers/zipWriter.h"
#include "platform/hostFiles.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace {

// Builds a sample message packet in memory from command-line options and writes it out as one zip
// archive. parseOptions fills Options, makePacket turns them into the control text, one long run
// of 128-byte message blocks and an index per conference, and writePacket stages each as a
// temporary file, zips them and renames the archive into place. All random choices come from one
// generator, so adding or removing a draw changes what follows it for the same seed. A message's
// index entry comes from the size of the run before the message is appended, so that order
// matters. main settles the time zone before writePacket, because staging converts a local time.
constexpr std::size_t blockSize = 128;
constexpr char lineEnd = '\xE3'; // the QWK line separator inside message text
// parseOptions also holds the largest count --spread can draw to this limit.
constexpr int maxBlocksPerMessage = 32767;

struct Options {
    long messages = 12;
    long blocks = 3;
    bool spread = false;
    long conferences = 3;
    std::string personal = "Demo User";
    // Tells a --user that was given an empty name from one that was not given.
    bool userGiven = false;
    std::string user;   // CONTROL.DAT's line 7; the personal name when not given
    long personalShare = 25;
    unsigned long long seed = 1;
    std::string board = "ZORVAK";
    std::vector<std::string> textFrom;   // MESSAGES.DAT files whose message text fills the messages
    std::string repeatFrom;              // a MESSAGES.DAT whose last `repeat` messages come first
    long repeat = 0;
    std::string output;
};

// Deterministic on every host and library, unlike the standard distributions.
struct Random {
    std::uint64_t state;
    std::uint64_t next()
    {
        // The state moves on by a fixed step and only the mixed copy is returned. The arithmetic
        // relies on unsigned 64-bit wraparound.
        std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // Gives 0 to n - 1. n must be at least 1, since 0 would divide by zero.
    long below(long n) { return static_cast<long>(next() % static_cast<std::uint64_t>(n)); }
};

// Conference numbers in the order they are handed out: some need both bytes of the field, and
// none has 0x20 as its high byte, which the header rule would read as a blank.
constexpr std::array<std::uint16_t, 10> conferenceTable = {0, 1, 300, 7, 1000, 42, 513, 10000, 2, 65535};
// A 16-bit field holds this many numbers. It is also the exclusive end of a loop in
// conferenceNumber, which therefore counts in long and not in 16 bits.
constexpr long maxConferences = 65536;

bool inTable(long number)
{
    for (std::uint16_t listed : conferenceTable)
        if (listed == number)
            return true;
    return false;
}

// The table, then 110 and up, then the numbers below 110; every number once. Those with 0x20 as
// the high byte come last, so only a packet of more than 65,280 conferences has them.
std::uint16_t conferenceNumber(long index)
{
    // Filled on the first call and only read after that. The index must be from 0 to 65535, which
    // the range of --conferences ensures.
    static std::vector<std::uint16_t> order;
    if (order.empty()) {
        order.assign(conferenceTable.begin(), conferenceTable.end());
        // Skips what the table already handed out, so no number appears twice. blankHigh chooses
        // between the numbers with high byte 0x20 and all the others, which lets the last call add
        // exactly the 256 that the first one left out.
        const auto add = [](long from, long to, bool blankHigh) {
            for (long number = from; number < to; ++number)
                if (!inTable(number) && ((number >> 8) == 0x20) == blankHigh)
                    order.push_back(static_cast<std::uint16_t>(number));
        };
        add(110, maxConferences, false);
        add(0, 110, false);
        add(0x2000, 0x2100, true);
    }
    return order[static_cast<std::size_t>(index)];
}

// pick turns a draw into an index below the list's length, so adding, removing or moving an entry
// in any of these lists changes the packets a given seed produces.
const char* const names[] = {"ALL", "SAMPLE SYSOP", "JOHN DOE", "MARY MAJOR", "PAT SMITH", "LEE CHAN",
                             "Robin Hood", "sam lowercase"};
const char* const senders[] = {"SAMPLE SYSOP", "JOHN DOE", "MARY MAJOR", "PAT SMITH", "LEE CHAN"};
const char* const subjects[] = {"Welcome", "Re: Modems", "Upload ratios", "Weekend meeting",
                                "Door games", "Re: Welcome", "New files", "Help with setup"};
// Each word must start with a lower-case letter, because messageText capitalises the first one by
// plain arithmetic.
const char* const words[] = {"the", "board", "message", "modem", "baud", "file", "upload", "door",
                             "sysop", "reply", "packet", "reader", "night", "call", "node", "echo",
                             "net", "mail", "offline", "conference", "quick", "brown", "fox", "jumps"};

template <std::size_t N>
const char* pick(Random& random, const char* const (&list)[N])
{
    // N is deduced from the array itself, so the index stays inside the list whatever its length.
    return list[random.below(static_cast<long>(N))];
}

// Field of the header: the text at the left, blanks after it, cut to the width.
void putField(std::string& block, std::size_t offset, std::size_t width, std::string_view value)
{
    // Overwrites exactly width bytes and adds no terminator; the block must already reach offset +
    // width.
    for (std::size_t i = 0; i < width; ++i)
        block[offset + i] = i < value.size() ? value[i] : ' ';
}

std::string twoDigits(long value)
{
    char buffer[8];
    std::snprintf(buffer, sizeof buffer, "%02ld", value % 100);
    return buffer;
}

// Readable lines, each ending in the QWK separator, filling exactly `size` bytes (blank padded).
std::string messageText(Random& random, std::size_t size, long number, std::uint16_t conference)
{
    std::string text;
    std::string line = "Sample message " + std::to_string(number) + " in conference "
                       + std::to_string(conference) + ".";
    // Runs while there is room for at least one character and a separator. A size of 0, from a
    // message that is only a header, gives an empty text.
    while (text.size() + 1 < size) {
        // Cuts the last line so that its separator lands on the final byte.
        if (text.size() + line.size() + 1 > size)
            line.resize(size - text.size() - 1);
        text += line;
        text += lineEnd;
        line.clear();
        // Each line has 4 to 12 words.
        const long wordCount = 4 + random.below(9);
        for (long w = 0; w < wordCount; ++w) {
            if (!line.empty())
                line += ' ';
            line += pick(random, words);
        }
        line[0] = static_cast<char>(line[0] - 'a' + 'A');
        line += '.';
    }
    // At most one byte is still missing here, when the lines stopped just short of the size.
    text.resize(size, ' ');
    return text;
}

// The text blocks of a real MESSAGES.DAT, walked header to header (a header whose count is not
// a number ends the walk), for messages that compress as real ones do.
std::string wholeFile(const std::string& path)
{
    // Binary mode keeps Windows from translating line ends or stopping at a 0x1A byte, either of
    // which would shift the block offsets.
    std::FILE* in = std::fopen(path.c_str(), "rb");
    if (in == nullptr) {
        std::fprintf(stderr, "makepacket: cannot read %s\n", path.c_str());
        std::exit(1);
    }
    std::string file;
    char chunk[65536];
    for (std::size_t got; (got = std::fread(chunk, 1, sizeof chunk, in)) > 0;)
        file.append(chunk, got);
    std::fclose(in);
    return file;
}

// The messages of a MESSAGES.DAT, each its blocks, walked as realText walks.
std::vector<std::string> messagesOf(const std::string& path)
{
    const std::string file = wholeFile(path);
    std::vector<std::string> messages;
    // Block 0 comes before the first message, so the walk starts at 1. It goes on only while a
    // whole header block is left.
    for (std::size_t block = 1; (block + 1) * blockSize <= file.size();) {
        const long count = std::strtol(file.substr(block * blockSize + 116, 6).c_str(), nullptr, 10);
        // A count of 0 would keep the walk on the same block forever. A message that runs past the
        // end of the file is dropped whole, whereas realText keeps the part that is there.
        if (count <= 0 || (block + static_cast<std::size_t>(count)) * blockSize > file.size())
            break;
        messages.push_back(file.substr(block * blockSize, static_cast<std::size_t>(count) * blockSize));
        block += static_cast<std::size_t>(count);
    }
    return messages;
}

std::string realText(const std::string& path)
{
    const std::string file = wholeFile(path);
    std::string text;
    for (std::size_t block = 1; (block + 1) * blockSize <= file.size();) {
        const long count = std::strtol(file.substr(block * blockSize + 116, 6).c_str(), nullptr, 10);
        if (count <= 0)
            break;
        // The count includes the header: for 3 at block 1, end is 4 and blocks 2 and 3, 256 bytes,
        // are taken. Clamping to the whole blocks in the file shortens a last message that was cut
        // off.
        const std::size_t end = std::min(file.size() / blockSize, block + static_cast<std::size_t>(count));
        text.append(file, (block + 1) * blockSize, (end - block - 1) * blockSize);
        block += static_cast<std::size_t>(count);
    }
    return text;
}

// `size` bytes of the real text, taken on from where the last message's text stopped.
std::string takenText(const std::string& pool, std::size_t& next, std::size_t size)
{
    std::string text;
    // The pool must not be empty and next must lie inside it. With a pool of 300 bytes, next at
    // 250 and a size of 128, it takes 50 bytes, wraps to 0, takes 78 and leaves next at 78.
    while (text.size() < size) {
        const std::size_t count = std::min(size - text.size(), pool.size() - next);
        text.append(pool, next, count);
        next = (next + count) % pool.size();
    }
    return text;
}

// Encodes an integer as a four-byte Microsoft binary float: three bytes of fraction, lowest first,
// then the exponent. The leading 1 bit is implied, and the sign takes its place in the third byte.
// For 5, top is 2 and rest is 1, which shifted left by 21 is 0x200000, so the bytes are 00 00 20
// 83. Zero is four zero bytes. Above 24 significant bits the lowest ones are lost.
std::array<unsigned char, 4> encodeMsbin(std::int32_t value)
{
    std::array<unsigned char, 4> bytes{};
    if (value == 0)
        return bytes;
    std::uint32_t magnitude = value < 0 ? 0u - static_cast<std::uint32_t>(value) : static_cast<std::uint32_t>(value);
    int top = 31;
    while ((magnitude & (1u << top)) == 0)
        --top;
    std::uint32_t rest = magnitude - (1u << top);
    std::uint32_t fraction = top <= 23 ? rest << (23 - top) : rest >> (top - 23);
    bytes[0] = static_cast<unsigned char>(fraction & 0xFF);
    bytes[1] = static_cast<unsigned char>((fraction >> 8) & 0xFF);
    bytes[2] = static_cast<unsigned char>(((fraction >> 16) & 0x7F) | (value < 0 ? 0x80 : 0));
    bytes[3] = static_cast<unsigned char>(129 + top);
    return bytes;
}

std::string ndxName(std::uint16_t conference)
{
    // Three digits at least and more when needed: 7 gives 007.NDX and 10000 gives 10000.NDX.
    std::string digits = std::to_string(conference);
    while (digits.size() < 3)
        digits.insert(0, "0");
    return digits + ".NDX";
}

[[noreturn]] void usage(const char* message)
{
    if (message != nullptr)
        std::fprintf(stderr, "makepacket: %s\n", message);
    std::fprintf(stderr,
                 "usage: makepacket [options] output.qwk\n"
                 "  --messages N        number of messages (default 12)\n"
                 "  --blocks N          blocks per message, header included (default 3)\n"
                 "  --spread            blocks vary from 1 to 2N-1 at random, averaging N\n"
                 "  --conferences N     conferences used, 1 to 65536 (default 3): 0, 1, 300, 7, 1000,\n"
                 "                      42, 513, 10000, 2, 65535, then 110 and up, then the rest\n"
                 "  --personal NAME     name that personal messages are addressed to (default Demo User)\n"
                 "  --personal-share P  percent of messages addressed to NAME (default 25)\n"
                 "  --user NAME         the user CONTROL.DAT names on line 7 (default: the personal name)\n"
                 "  --seed S            seed of the pseudo-random choices (default 1)\n"
                 "  --board ID          the board's id in CONTROL.DAT (default ZORVAK)\n"
                 "  --text-from FILE    message text taken from the messages of FILE, a MESSAGES.DAT;\n"
                 "                      given more than once, from each in turn\n"
                 "  --repeat-from FILE  the last N messages of FILE, a MESSAGES.DAT, come first, as a\n"
                 "                      second download has them (another status byte and logical number)\n"
                 "  --repeat N          how many (default 0); --messages new ones follow\n");
    // Status 2 marks a wrong command line; failures with files end in 1.
    std::exit(2);
}

long numberOption(const std::string& value, long low, long high)
{
    char* end = nullptr;
    const long number = std::strtol(value.c_str(), &end, 10);
    // strtol stops at the first character it can't use, so "12x" leaves end at the x. An empty
    // value has to be tested separately, because end then points at the terminator as it does
    // after a good number. usage does not return.
    if (value.empty() || *end != '\0' || number < low || number > high)
        usage(("bad number: " + value).c_str());
    return number;
}

Options parseOptions(int argc, char** argv)
{
    Options options;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg.rfind("--", 0) != 0) {
            if (!options.output.empty())
                usage("more than one output file");
            options.output = arg;
            continue;
        }
        std::string value;
        // Both "--name=value" and "--name value" are accepted. The split is at the first "=", so a
        // value may contain more of them.
        const std::size_t equals = arg.find('=');
        if (equals != std::string::npos) {
            value = arg.substr(equals + 1);
            arg.resize(equals);
        }
        // Handled before a value is fetched, or the switch would swallow the next argument, often
        // the output name.
        if (arg == "--spread") {
            options.spread = true;
            continue;
        }
        if (equals == std::string::npos) {
            if (i + 1 >= argc)
                usage(("missing value for " + arg).c_str());
            value = argv[++i];
        }
        if (arg == "--messages")
            options.messages = numberOption(value, 0, 1000000);
        else if (arg == "--blocks")
            options.blocks = numberOption(value, 1, maxBlocksPerMessage);
        else if (arg == "--conferences")
            options.conferences = numberOption(value, 1, maxConferences);
        else if (arg == "--personal")
            options.personal = value;
        else if (arg == "--user") {
            options.user = value;
            options.userGiven = true;
        } else if (arg == "--personal-share")
            options.personalShare = numberOption(value, 0, 100);
        else if (arg == "--seed")
            options.seed = static_cast<unsigned long long>(numberOption(value, 0, 2147483647));
        else if (arg == "--board")
            options.board = value;
        else if (arg == "--text-from")
            options.textFrom.push_back(value);
        else if (arg == "--repeat-from")
            options.repeatFrom = value;
        else if (arg == "--repeat")
            options.repeat = numberOption(value, 0, 1000000);
        else
            usage(("unknown option " + arg).c_str());
    }
    if (options.output.empty())
        usage("no output file");
    // --spread draws up to 2N - 1 blocks, so N may be at most 16384 with it. This is tested after
    // the loop because the two options can come in either order.
    if (options.spread && options.blocks * 2 - 1 > maxBlocksPerMessage)
        usage("--blocks too large for --spread");
    return options;
}

std::string upper(std::string value)
{
    for (char& c : value)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return value;
}

struct Packet {
    std::string control;
    std::string messages;
    // Keyed by conference number, so the index files are staged in ascending order. A conference
    // gets an entry with its first message, and so no file without one.
    std::map<std::uint16_t, std::string> indexes;
    // Includes the block at the very start, which main subtracts again.
    std::int64_t blocks = 0;
};

Packet makePacket(const Options& options)
{
    Random random{options.seed};
    Packet packet;
    std::string pool;
    for (const std::string& path : options.textFrom)
        pool += realText(path);
    // Without this stop an empty pool would silently select the generated text further down.
    if (!options.textFrom.empty() && pool.empty()) {
        std::fprintf(stderr, "makepacket: the --text-from files hold no message text\n");
        std::exit(1);
    }
    std::size_t poolNext = 0;
    std::string header(blockSize, ' ');
    // Fills the whole first block, so messages start at block 1, where messagesOf and realText
    // begin their walks.
    putField(header, 0, blockSize, "Produced by Zorvak's sample generator");
    packet.messages = header;

    if (!options.repeatFrom.empty()) {
        const std::vector<std::string> earlier = messagesOf(options.repeatFrom);
        if (options.repeat > static_cast<long>(earlier.size())) {
            std::fprintf(stderr, "makepacket: %s holds fewer than %ld messages\n", options.repeatFrom.c_str(), options.repeat);
            std::exit(1);
        }
        // Starts `repeat` messages before the end; the test above keeps the subtraction from going
        // below zero.
        for (std::size_t i = earlier.size() - static_cast<std::size_t>(options.repeat); i < earlier.size(); ++i) {
            std::string message = earlier[i];
            const std::int32_t headerBlock = static_cast<std::int32_t>(packet.messages.size() / blockSize);
            // Swaps a blank status byte for "-" and any other value for a blank.
            message[0] = message[0] == ' ' ? '-' : ' ';
            message[125] = static_cast<char>(headerBlock & 0xFF);
            message[126] = static_cast<char>((headerBlock >> 8) & 0xFF);
            // The casts to unsigned char matter: where char is signed, a byte of 0x80 or more
            // would be extended with ones and spoil the other half of the number.
            const std::uint16_t conference = static_cast<std::uint16_t>(
                static_cast<unsigned char>(message[123]) | static_cast<unsigned char>(message[124]) << 8);
            const auto msbin = encodeMsbin(headerBlock + 1);
            std::string& index = packet.indexes[conference];
            index.append(reinterpret_cast<const char*>(msbin.data()), msbin.size());
            index += static_cast<char>(conference & 0xFF);
            packet.messages += message;
        }
    }

    for (long i = 0; i < options.messages; ++i) {
        const long number = i + 1;
        // The first messages go through the conferences in order and later ones choose at random,
        // so with enough messages no conference stays empty.
        const std::uint16_t conference =
            conferenceNumber(i < options.conferences ? i : random.below(options.conferences));
        // With N of 3 the draw below 5 gives 1 to 5 blocks, 3 on average.
        const long blocks = options.spread ? 1 + random.below(options.blocks * 2 - 1) : options.blocks;
        // The draw is 0 to 99, so a share of 0 makes no message personal and 100 makes all of them
        // personal.
        const bool personal = random.below(100) < options.personalShare;

        std::string block(blockSize, ' ');
        block[0] = ' ';
        putField(block, 1, 7, std::to_string(number));
        putField(block, 8, 8, twoDigits(1 + random.below(12)) + "-" + twoDigits(1 + random.below(28)) + "-94");
        putField(block, 16, 5, twoDigits(random.below(24)) + ":" + twoDigits(random.below(60)));
        std::string recipient = personal ? options.personal : pick(random, names);
        // A listed name that happens to be the personal one would raise the share above what was
        // asked for.
        if (!personal && upper(recipient) == upper(options.personal))
            recipient = "ALL";
        putField(block, 21, 25, recipient);
        putField(block, 46, 25, pick(random, senders));
        putField(block, 71, 25, pick(random, subjects));
        putField(block, 96, 12, "");
        // The draw comes before the test of the number, so message 1 uses up a draw as well. Reply
        // numbers point to the message just before.
        putField(block, 108, 8, random.below(3) == 0 && number > 1 ? std::to_string(number - 1) : "");
        putField(block, 116, 6, std::to_string(blocks));
        block[122] = '\xE1';
        block[123] = static_cast<char>(conference & 0xFF);
        block[124] = static_cast<char>(conference >> 8);

        // Blocks already written, which is this header's position counted from 0. The index stores
        // it counted from 1: the first message has 1 here and 2 in its entry, and with 3 blocks
        // per message the second has 4 and 5.
        const std::int32_t headerBlock = static_cast<std::int32_t>(packet.messages.size() / blockSize);
        const auto msbin = encodeMsbin(headerBlock + 1);
        std::string& index = packet.indexes[conference];
        index.append(reinterpret_cast<const char*>(msbin.data()), msbin.size());
        // Completes a five-byte entry: four bytes of position and the low byte of the conference.
        index += static_cast<char>(conference & 0xFF);

        packet.messages += block;
        // The block count includes the header, so the text fills one block less.
        const std::size_t textSize = static_cast<std::size_t>(blocks - 1) * blockSize;
        packet.messages += pool.empty() ? messageText(random, textSize, number, conference)
                                        : takenText(pool, poolNext, textSize);
    }
    packet.blocks = static_cast<std::int64_t>(packet.messages.size() / blockSize);

    const std::string crlf = "\r\n";
    std::string& c = packet.control;
    c += options.board + " Sample BBS" + crlf;
    c += "Anytown, USA" + crlf;
    c += "555-555-0100" + crlf;
    c += "Sample Sysop, Sysop" + crlf;
    c += "00000," + upper(options.board) + crlf;
    c += "01-15-1994,12:00:00" + crlf;
    c += upper(options.userGiven ? options.user : options.personal) + crlf;
    c += crlf;
    c += "0" + crlf;
    c += std::to_string(options.messages + options.repeat) + crlf;
    // One less than the number of conferences: 3 of them are announced as 2, followed by three
    // pairs of number and name.
    c += std::to_string(options.conferences - 1) + crlf;
    for (long i = 0; i < options.conferences; ++i) {
        c += std::to_string(conferenceNumber(i)) + crlf;
        c += "Conference " + std::to_string(conferenceNumber(i)) + crlf;
    }
    c += "HELLO" + crlf + "NEWS" + crlf + "GOODBYE" + crlf;
    return packet;
}

// A packet file waiting in a temporary file beside the output, for the zip writer to read.
struct StagedFile {
    std::string entryName;
    std::string path;
};

// The files get a fixed time and mode, which the writer takes into the archive: the sample
// packets are then byte for byte the same on every run, host and umask.
platform::HostError stage(const std::string& directory, const std::string& entryName, const std::string& data,
                          std::vector<StagedFile>& staged)
{
    platform::HostFile file;
    std::string path;
    platform::HostError error = platform::createTempFile(directory, file, path);
    if (error != 0)
        return error;
    // Recorded as soon as the file exists, so writePacket removes it even when a later step here
    // fails.
    staged.push_back({entryName, path});
    error = platform::writeHostFile(file, data.data(), data.size());
    // Closes the file after a failed write too; the write's error is the one reported.
    const platform::HostError closeError = platform::closeHostFile(file);
    if (error != 0 || closeError != 0)
        return error != 0 ? error : closeError;
    // tm counts years from 1900 and months from 0, so this is noon on 15 January 1994. The -1 lets
    // mktime work out whether daylight saving applies.
    std::tm noon{};
    noon.tm_year = 1994 - 1900;
    noon.tm_mon = 0;
    noon.tm_mday = 15;
    noon.tm_hour = 12;
    noon.tm_isdst = -1;
    const auto when = std::chrono::file_clock::from_sys(std::chrono::system_clock::from_time_t(std::mktime(&noon)));
    std::error_code fsError;
    namespace fs = std::filesystem;
    fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read,
                    fsError);
    // Skipped after a failure, because a successful call would clear fsError and hide it.
    if (!fsError)
        fs::last_write_time(path, when, fsError);
    return fsError.value();
}

// The whole archive in a temporary file, renamed over the output once complete; false after a
// message, with nothing left behind.
bool writePacket(const std::string& output, const Packet& packet)
{
    const std::string directory = platform::hostDirectoryOf(output);
    std::vector<StagedFile> staged;
    std::string archivePath;
    std::string problem;
    // error carries the first failure along, and each later stage is skipped once it is set.
    platform::HostError error = stage(directory, "CONTROL.DAT", packet.control, staged);
    error = error != 0 ? error : stage(directory, "MESSAGES.DAT", packet.messages, staged);
    for (const auto& [conference, records] : packet.indexes)
        error = error != 0 ? error : stage(directory, ndxName(conference), records, staged);
    platform::HostFile file;
    if (error == 0)
        error = platform::createTempFile(directory, file, archivePath);
    if (error == 0) {
        archivers::ZipWriter writer;
        bool ok = archivers::startZip(writer, file, output, staged.size() * 64);
        // ok stops the remaining steps after a failure, while endZipWriter below runs in either
        // case.
        for (const StagedFile& entry : staged)
            ok = ok && archivers::addFile(writer, entry.path, entry.entryName);
        ok = ok && archivers::finishZip(writer);
        archivers::endZipWriter(writer);
        problem = ok ? "" : writer.problem.empty() ? "interrupted" : writer.problem;
        // The archive is closed before the rename, so an error that shows up only on closing still
        // keeps the old output in place.
        const platform::HostError closeError = platform::closeHostFile(writer.file);
        // When the writer has already failed, its own message is kept; setting error here would
        // replace it further down.
        if (ok && closeError != 0)
            error = closeError;
        if (ok && error == 0)
            error = platform::renameHostFile(archivePath, output, true);
        if (!ok || error != 0)
            platform::removeHostFile(archivePath);
    }
    // The staged files go whether or not the archive was finished.
    for (const StagedFile& entry : staged)
        platform::removeHostFile(entry.path);
    if (error != 0)
        problem = output + ": " + platform::hostErrorText(error);
    if (!problem.empty())
        std::fprintf(stderr, "makepacket: %s\n", problem.c_str());
    return problem.empty();
}

} // namespace

int main(int argc, char** argv)
{
    // A bad command line ends the program inside this call, before anything is written.
    const Options options = parseOptions(argc, argv);
    const Packet packet = makePacket(options);

    // Must come before writePacket, since stage has mktime read its fixed noon as local time.
    platform::settleTimeZone();
    if (!writePacket(options.output, packet))
        return 1;
    std::printf("%s: %ld messages, %lld blocks after the header, %zu conferences with messages\n",
                options.output.c_str(), options.messages, static_cast<long long>(packet.blocks - 1),
                packet.indexes.size());
    return 0;
}
