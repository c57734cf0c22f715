// tests/e2e/otherFormats.cpp
// Archives of the formats besides zip for the whole runs: made by their packers, or built here byte by byte.
#include "tests/e2e/otherFormats.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <sstream>

namespace e2e {

// The directories are tried in their order and the first match wins, as a shell would choose; with
// no PATH set, the two usual directories stand in.
std::optional<fs::path> findPacker(const std::string& name)
{
    const char* path = std::getenv("PATH");
    std::stringstream dirs(path != nullptr ? path : "/usr/bin:/bin");
    std::string dir;
    while (std::getline(dirs, dir, ':')) {
        // An empty part of PATH means the current directory: ":/bin" tries "./7z" before
        // "/bin/7z".
        const fs::path candidate = fs::path(dir.empty() ? "." : dir) / name;
        // Taking the error code keeps a PATH directory that is missing or unreadable from
        // throwing; it counts as no match.
        std::error_code ignored;
        if (fs::is_regular_file(candidate, ignored)
            && (fs::status(candidate, ignored).permissions() & fs::perms::owner_exec) != fs::perms::none)
            return candidate;
    }
    return std::nullopt;
}

const std::vector<Packer>& packers()
{
    // Built once and never changed, so pointers to its elements stay valid for the whole run. The
    // last letter of tar's word is `f`, which takes the next argument, the archive name that
    // packWith appends.
    static const std::vector<Packer> all = {
        {"7z", "7z", {"a", "-bd", "-y"}},
        {"tar", "tar", {"cf"}},
        {"tar.gz", "tar", {"czf"}},
        {"tar.bz2", "tar", {"cjf"}},
        {"tar.xz", "tar", {"cJf"}},
        {"LHA", "lha", {"a"}},
        {"CAB", "gcab", {"-c"}},
        {"RAR", "rar", {"a", "-idq", "-ep"}},
        {"RAR 4 stored", "", {}, [](const std::map<std::string, std::string>& entries) { return rarBytes(entries, 4); }},
        {"RAR 5 stored", "", {}, [](const std::map<std::string, std::string>& entries) { return rarBytes(entries, 5); }},
    };
    return all;
}

bool available(const Packer& packer)
{
    return packer.build || findPacker(packer.program).has_value();
}

// A failed ASSERT leaves only this function: the caller goes on, with the failure recorded and
// perhaps no archive made.
void packWith(const Packer& packer, const std::map<std::string, std::string>& entries, const fs::path& archive)
{
    if (packer.build) {
        writeFile(archive, packer.build(entries));
        return;
    }
    const std::optional<fs::path> program = findPacker(packer.program);
    ASSERT_TRUE(program) << packer.program;
    const fs::path files = archive.parent_path() / (archive.filename().string() + ".files");
    fs::create_directories(files);
    std::vector<std::string> args = {packer.program};
    args.insert(args.end(), packer.words.begin(), packer.words.end());
    // The packer runs inside `files`, so a relative archive path would land there and be removed
    // with the folder.
    args.push_back(fs::absolute(archive).string() + ".made");
    for (const auto& [name, data] : entries) {
        writeFile(files / name, data);
        args.push_back(name);
    }
    const char* path = std::getenv("PATH");
    const char* home = std::getenv("HOME");
    // Running in `files` lets the bare names in `args` be found and stored without a path. PATH is
    // handed on because tar looks up its compressors there.
    const RunResult made = run(*program, args, files,
                               {std::string("PATH=") + (path != nullptr ? path : "/usr/bin:/bin"),
                                std::string("HOME=") + (home != nullptr ? home : files.string()), "LC_ALL=C"});
    ASSERT_EQ(made.exitCode, 0) << packer.program << ": " << made.out << made.err;
    fs::rename(archive.string() + ".made", archive);
    fs::remove_all(files);
}

namespace {

// Fills width - 1 digits from the right and leaves the field's last byte as it was, NUL in a fresh
// header: 0644 in width 8 gives "0000644". Higher digits that do not fit are dropped; 3 GiB in
// width 12 just fits, as "30000000000".
void putOctal(std::string& header, std::size_t at, std::size_t width, std::uint64_t value)
{
    std::string digits(width - 1, '0');
    for (std::size_t i = width - 1; i-- > 0; value >>= 3)
        digits[i] = static_cast<char>('0' + (value & 7));
    header.replace(at, width - 1, digits);
}

// Replaces as many bytes as it writes, so the header keeps its length as long as the text ends
// inside it.
void putText(std::string& header, std::size_t at, const std::string& text)
{
    header.replace(at, text.size(), text);
}

std::uint16_t crc16(const std::string& bytes, std::uint16_t crc = 0)
{
    for (const char c : bytes) {
        crc ^= static_cast<unsigned char>(c);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) != 0 ? static_cast<std::uint16_t>((crc >> 1) ^ 0xA001) : static_cast<std::uint16_t>(crc >> 1);
    }
    return crc;
}

void put16(std::string& out, std::uint16_t value)
{
    out.push_back(static_cast<char>(value & 0xFF));
    out.push_back(static_cast<char>(value >> 8));
}

void put32(std::string& out, std::uint32_t value)
{
    put16(out, static_cast<std::uint16_t>(value & 0xFFFF));
    put16(out, static_cast<std::uint16_t>(value >> 16));
}

std::uint32_t crc32Of(const std::string& bytes)
{
    std::uint32_t crc = 0xFFFFFFFF;
    for (const char c : bytes) {
        crc ^= static_cast<unsigned char>(c);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) != 0 ? (crc >> 1) ^ 0xEDB88320 : crc >> 1;
    }
    return ~crc;
}

// Seven bits a byte, lowest first, the top bit set on all but the last: 300 gives AC 02, and 0
// still gives one byte.
std::string vint(std::uint64_t value)
{
    std::string bytes;
    for (; value >= 0x80; value >>= 7)
        bytes.push_back(static_cast<char>(0x80 | (value & 0x7F)));
    bytes.push_back(static_cast<char>(value));
    return bytes;
}

// The sum covers the body alone; a file's data is appended after the block and has its own CRC
// inside the header.
std::string rar4Block(const std::string& body)
{
    std::string block;
    put16(block, static_cast<std::uint16_t>(crc32Of(body) & 0xFFFF));
    return block + body;
}

// The size counts the fields only, while the CRC covers the size bytes too.
std::string rar5Block(const std::string& fields)
{
    const std::string size = vint(fields.size());
    std::string block;
    put32(block, crc32Of(size + fields));
    return block + size + fields;
}

} // namespace

std::string rarBytes(const std::map<std::string, std::string>& entries, int version)
{
    if (version == 4) {
        // The length is given because the literal holds a NUL, where a plain C string would end.
        std::string bytes("Rar!\x1A\x07\x00", 7);
        std::string main("\x73", 1);
        put16(main, 0);
        // The size counts the whole block, the two CRC bytes of rar4Block included: 2 + 1 + 2 + 2
        // + 2 + 4 = 13.
        put16(main, 13);
        put16(main, 0);
        put32(main, 0);
        bytes += rar4Block(main);
        for (const auto& [name, data] : entries) {
            std::string file("\x74", 1);
            put16(file, 0x8000);
            // The fixed fields take 32 bytes with the CRC, so MESSAGES.DAT gives 44.
            put16(file, static_cast<std::uint16_t>(32 + name.size()));
            // Packed size, then original size: equal, since the data is stored.
            put32(file, static_cast<std::uint32_t>(data.size()));
            put32(file, static_cast<std::uint32_t>(data.size()));
            file.push_back('\0');   // made under DOS
            put32(file, crc32Of(data));
            put32(file, 0x5A210000);
            file.push_back(20);
            file.push_back(0x30);   // stored
            put16(file, static_cast<std::uint16_t>(name.size()));
            put32(file, 0x20);
            bytes += rar4Block(file + name) + data;
        }
        std::string end("\x7B", 1);
        put16(end, 0x4000);
        put16(end, 7);
        return bytes + rar4Block(end);
    }
    std::string bytes("Rar!\x1A\x07\x01\x00", 8);
    bytes += rar5Block(vint(1) + vint(0) + vint(0));
    for (const auto& [name, data] : entries) {
        std::string crc;
        put32(crc, crc32Of(data));
        // A file header with a data area; its CRC given; stored; made under Windows.
        bytes += rar5Block(vint(2) + vint(2) + vint(data.size()) + vint(4) + vint(data.size()) + vint(0x20) + crc
                           + vint(0) + vint(0) + vint(name.size()) + name)
                 + data;
    }
    return bytes + rar5Block(vint(5) + vint(0) + vint(0));
}

std::string tarBytes(const std::vector<TarEntry>& entries)
{
    std::string bytes;
    for (const TarEntry& entry : entries) {
        std::string header(512, '\0');
        // Cut to the field's 100 bytes, or a longer name would run into the mode that follows.
        putText(header, 0, entry.name.substr(0, 100));
        putOctal(header, 100, 8, entry.type == '2' ? 0777 : 0644);
        putOctal(header, 108, 8, 0);
        putOctal(header, 116, 8, 0);
        // Only the header's figure changes; the data and its padding below still go by the real
        // length.
        putOctal(header, 124, 12, entry.size.value_or(entry.data.size()));
        putOctal(header, 136, 12, 1700000000);
        header[156] = entry.type;
        putText(header, 157, entry.link.substr(0, 100));
        // The literal is split because "\000" would be read as one octal escape, a single NUL.
        putText(header, 257, std::string("ustar\0" "00", 8));
        putText(header, 265, "root");
        putText(header, 297, "root");
        putOctal(header, 329, 8, entry.type == '3' ? 1 : 0);
        putOctal(header, 337, 8, entry.type == '3' ? 3 : 0);
        // The checksum is taken with its own field as spaces and after every other field is set; a
        // field changed later would make it wrong.
        putText(header, 148, "        ");
        // Bytes are summed unsigned, or those of a UTF-8 name would count as negative where char
        // is signed.
        unsigned sum = 0;
        for (const char c : header)
            sum += static_cast<unsigned char>(c);
        putOctal(header, 148, 7, sum);
        // The outer remainder keeps full blocks from gaining another: 6 bytes get 506 of padding,
        // 256 get 256, and 0 or 512 get none.
        bytes += header + entry.data + std::string((512 - entry.data.size() % 512) % 512, '\0');
    }
    return bytes + std::string(1024, '\0');
}

std::string lhaBytes(const std::vector<LhaEntry>& entries)
{
    std::string bytes;
    for (const LhaEntry& entry : entries) {
        // Extended headers: each its type, its data and the size of the next (0 after the last).
        std::string name = entry.name;
        std::string directory;
        // A symbolic link's name also holds its target after a '|', so its slashes must not split
        // it. Otherwise "../../EVIL.DAT" becomes "..\xFF..\xFF" and "EVIL.DAT".
        if (const std::size_t slash = name.rfind('/'); slash != std::string::npos && (entry.mode & 0170000) != 0120000) {
            directory = name.substr(0, slash + 1);
            name.erase(0, slash + 1);
            for (char& c : directory)
                c = c == '/' ? '\xFF' : c;
        }
        // The header CRC must stay first, two zero bytes for now: the loop below notes the place
        // of element 0 as `crcAt`.
        std::vector<std::pair<char, std::string>> extended = {{'\x00', std::string(2, '\0')}, {'\x01', name}};
        if (!directory.empty())
            extended.push_back({'\x02', directory});
        std::string mode;
        put16(mode, entry.mode);
        extended.push_back({'\x50', mode});
        std::string header;
        put16(header, 0);   // the whole header's size, below
        header += entry.method;
        put32(header, static_cast<std::uint32_t>(entry.data.size()));
        put32(header, entry.size.value_or(static_cast<std::uint32_t>(entry.data.size())));
        put32(header, 1700000000);
        header.push_back('\x20');
        header.push_back('\x02');
        put16(header, crc16(entry.data));
        header.push_back('U');
        std::size_t crcAt = 0;
        // Each size counts the type byte, the data and the two-byte size that ends it: 5 for the
        // CRC, 15 for the name MESSAGES.DAT.
        put16(header, static_cast<std::uint16_t>(3 + extended[0].second.size()));
        for (std::size_t i = 0; i < extended.size(); ++i) {
            header.push_back(extended[i].first);
            if (i == 0)
                crcAt = header.size();
            header += extended[i].second;
            put16(header, i + 1 < extended.size() ? static_cast<std::uint16_t>(3 + extended[i + 1].second.size()) : 0);
        }
        // The total size goes in before the CRC, which covers it; the CRC is computed while its
        // own field is still zero and written last.
        header[0] = static_cast<char>(header.size() & 0xFF);
        header[1] = static_cast<char>(header.size() >> 8);
        const std::uint16_t headerCrc = crc16(header);
        header[crcAt] = static_cast<char>(headerCrc & 0xFF);
        header[crcAt + 1] = static_cast<char>(headerCrc >> 8);
        bytes += header + entry.data;
    }
    // A zero byte where the next header would start ends the archive.
    return bytes + std::string(1, '\0');
}

} // namespace e2e
