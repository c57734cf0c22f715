// fuzz/seedZips.cpp
// Makes the small hand-shaped archives of fuzz/corpus/unzip that makepacket cannot make (fuzz/seeds
// runs it), the hostile ones among them.
//
// Usage: fuzz_seed_zips DIRECTORY. Each archive holds a few bytes per entry: the shape of the
// central directory and of the names is what the fuzzer starts from.
#include "tests/zipBytes.h"

#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include <zip.h>

namespace {

struct Entry {
    std::string name;
    std::string data;
    bool stored = false;
    bool directory = false;
    bool stamped = false;   // an extended time stamp in its local and central extra fields
};

bool writeZip(const std::string& path, const std::vector<Entry>& entries)
{
    int error = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (archive == nullptr)
        return false;
    // A fixed time, so that the seeds come out the same on every run.
    const zip_uint16_t dosTime = 12 << 11;
    const zip_uint16_t dosDate = ((1994 - 1980) << 9) | (1 << 5) | 15;
    for (const Entry& entry : entries) {
        zip_int64_t index = 0;
        if (entry.directory) {
            index = zip_dir_add(archive, entry.name.c_str(), ZIP_FL_ENC_RAW);
        } else {
            zip_source_t* source = zip_source_buffer(archive, entry.data.data(), entry.data.size(), 0);
            index = zip_file_add(archive, entry.name.c_str(), source, ZIP_FL_ENC_RAW);
            if (index >= 0)
                zip_set_file_compression(archive, static_cast<zip_uint64_t>(index),
                                         entry.stored ? ZIP_CM_STORE : ZIP_CM_DEFLATE, 0);
        }
        if (index < 0 || zip_file_set_dostime(archive, static_cast<zip_uint64_t>(index), dosTime, dosDate, 0) != 0)
            return false;
        // The flags byte (a modification time follows) and 1994-01-15 12:00 UTC.
        const zip_uint8_t stamp[] = {1, 0xC0, 0xDA, 0x37, 0x2D};
        if (entry.stamped
            && zip_file_extra_field_set(archive, static_cast<zip_uint64_t>(index), 0x5455, ZIP_EXTRA_FIELD_NEW, stamp,
                                        sizeof stamp, ZIP_FL_LOCAL | ZIP_FL_CENTRAL) != 0)
            return false;
    }
    return zip_close(archive) == 0;
}

std::string readBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool writeBytes(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
    return static_cast<bool>(out);
}

// An entry's records changed in place, through the local header and the central record alike.
std::function<bool(std::string&)> onRecords(const std::string& name,
                                            std::function<void(std::string&, std::size_t, std::size_t)> change)
{
    return [name, change](std::string& bytes) {
        return zipbytes::forEachRecord(bytes, name, [&](std::size_t central, std::size_t local) {
            change(bytes, central, local);
        });
    };
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_seed_zips DIRECTORY\n");
        return 2;
    }
    const std::string dir = std::string(argv[1]) + "/";
    const std::string block(128, ' ');
    const std::vector<std::pair<std::string, std::vector<Entry>>> archives = {
        {"stored.zip", {{"messages.dat", block + block, true}, {"CONTROL.DAT", "BOARD\r\n", true}}},
        {"directories.zip", {{"SUB/", "", false, true}, {"SUB/MESSAGES.DAT", block}, {"SUB\\CONTROL.DAT", "X"}}},
        {"escaping.zip", {{"../MESSAGES.DAT", block}, {"/CONTROL.DAT", "X"}, {"..", "X"}, {"a/..", "X"}}},
        {"case-twins.zip", {{"MESSAGES.DAT", block}, {"messages.dat", block}, {"CONTROL.DAT", "X"}}},
        {"bulletin-twins.zip", {{"MESSAGES.DAT", block}, {"BLT-1.TXT", "A"}, {"blt-1.txt", "B"}, {"BLT-3.", "C"}}},
        {"names.zip", {{"MESSAGES.DAT", block}, {"\x8E\x81\x94Q.TXT", "D"}, {"\xC3\x84Q.TXT", "U"}, {"CON.TXT", "W"},
                       {"TRAIL. ", "T"}, {std::string(300, 'n'), "L"}}},
    };
    for (const auto& [name, entries] : archives) {
        if (!writeZip(dir + name, entries)) {
            std::fprintf(stderr, "fuzz_seed_zips: cannot write %s\n", name.c_str());
            return 1;
        }
    }
    // A packet's files, then each damaged in one way: entries that share their data, an entry's
    // data that fails its CRC or is packed by a method not read, a prefix before the zip.
    const std::vector<Entry> packet = {{"MESSAGES.DAT", block + block}, {"CONTROL.DAT", "BOARD\r\n", true},
                                       {"BLT-1.TXT", std::string(4096, '\0')}, {"DOOR.ID", "DOOR\r\n", true, false, true}};
    const std::string base = dir + "packet.tmp";
    if (!writeZip(base, packet)) {
        std::fprintf(stderr, "fuzz_seed_zips: cannot write %s\n", base.c_str());
        return 1;
    }
    const std::string whole = readBytes(base);
    std::remove(base.c_str());
    const std::vector<std::pair<std::string, std::function<bool(std::string&)>>> damaged = {
        {"overlapping.zip", [](std::string& b) { return zipbytes::repeatRecord(b, "BLT-1.TXT", 8); }},
        {"overlapping-size.zip",
         onRecords("CONTROL.DAT", [](std::string& b, std::size_t central, std::size_t) { b[central + 20] += 4; })},
        {"bad-crc.zip", onRecords("CONTROL.DAT", [](std::string& b, std::size_t central, std::size_t local) {
             b[central + 16] = static_cast<char>(b[central + 16] ^ 1);
             b[local + 14] = static_cast<char>(b[local + 14] ^ 1);
         })},
        {"other-method.zip", onRecords("BLT-1.TXT", [](std::string& b, std::size_t central, std::size_t local) {
             b[central + 10] = b[local + 8] = 12;
         })},
        {"self-extracting.zip", [](std::string& b) {
             b = "MZ" + std::string(510, '\x90') + b;
             return true;
         }},
        // A kilobyte of zeros whose records claim ten bytes: it inflates past its size.
        {"bomb.zip", [](std::string& b) { return zipbytes::understateSize(b, "BLT-1.TXT", 10); }},
        {"count-too-high.zip", [](std::string& b) {
             const std::size_t end = b.rfind("PK\x05\x06");
             b[end + 8] = b[end + 10] = 9;
             return true;
         }},
        {"directory-past-end.zip", [](std::string& b) {
             const std::size_t end = b.rfind("PK\x05\x06");
             zipbytes::putLittle(b, end + 12, zipbytes::little(b, end + 12, 4) + 1);
             return true;
         }},
        // Every size and offset "in the zip64 field", which none of the records has.
        {"zip64-missing.zip", [](std::string& b) {
             zipbytes::putLittle(b, b.rfind("PK\x05\x06") + 16, 0xFFFFFFFF);
             return onRecords("CONTROL.DAT", [](std::string& c, std::size_t central, std::size_t) {
                 zipbytes::putLittle(c, central + 20, 0xFFFFFFFF);
                 zipbytes::putLittle(c, central + 24, 0xFFFFFFFF);
             })(b);
         }},
        {"name-past-directory.zip",
         onRecords("DOOR.ID", [](std::string& b, std::size_t central, std::size_t) { b[central + 28] = 60; })},
        {"extra-past-record.zip", onRecords("DOOR.ID", [](std::string& b, std::size_t central, std::size_t) {
             b[central + 28] = 3;
             b[central + 30] = 4;
         })},
        {"utf8-flag-lies.zip", onRecords("DOOR.ID", [](std::string& b, std::size_t central, std::size_t) {
             b[central + 9] = static_cast<char>(b[central + 9] | 0x08);
             b[central + 46] = '\xC0';
         })},
        {"local-header-far.zip", onRecords("CONTROL.DAT", [](std::string& b, std::size_t central, std::size_t) {
             zipbytes::putLittle(b, central + 42, 0x7FFFFFF0);
         })},
        {"encrypted.zip", onRecords("MESSAGES.DAT", [](std::string& b, std::size_t central, std::size_t local) {
             b[central + 8] = static_cast<char>(b[central + 8] | 1);
             b[local + 6] = static_cast<char>(b[local + 6] | 1);
         })},
        {"stream-cut.zip", onRecords("BLT-1.TXT", [](std::string& b, std::size_t central, std::size_t) {
             zipbytes::putLittle(b, central + 20, 3);
         })},
        // An end record inside the archive's comment, whose directory lies past the file: the real
        // one before it holds.
        {"end-in-comment.zip", [](std::string& b) {
             const std::size_t end = b.rfind("PK\x05\x06");
             std::string fake = b.substr(end, 22);
             zipbytes::putLittle(fake, 16, 0x7FFFFFF0);
             b[end + 20] = 22;
             b += fake;
             return true;
         }},
    };
    for (const auto& [name, damage] : damaged) {
        std::string bytes = whole;
        if (!damage(bytes) || !writeBytes(dir + name, bytes)) {
            std::fprintf(stderr, "fuzz_seed_zips: cannot write %s\n", name.c_str());
            return 1;
        }
    }
    return 0;
}
