// fuzz/seedZips.cpp
// Makes the small hand-shaped archives of fuzz/corpus/unzip that makepacket cannot make.
//
// Usage: fuzz_seed_zips DIRECTORY. Each archive holds a few bytes per entry: the shape of the
// central directory and of the names is what the fuzzer starts from.
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include <zip.h>

namespace {

// Turns a fixed table of archive names and entries into zip files through libzip, one writeZip
// call per archive. The first failure ends the run with status 1, leaving the archives already
// written in place.
struct Entry {
    std::string name;
    std::string data;
    bool stored = false;
    bool directory = false;
};

bool writeZip(const std::string& path, const std::vector<Entry>& entries)
{
    // ZIP_TRUNCATE drops what an earlier run left under this name, so entries are not added to an
    // old archive.
    int error = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (archive == nullptr)
        return false;
    for (const Entry& entry : entries) {
        if (entry.directory) {
            if (zip_dir_add(archive, entry.name.c_str(), ZIP_FL_ENC_RAW) < 0)
                return false;
            continue;
        }
        // The final 0 leaves the bytes owned by the entry. libzip reads them only in zip_close, so
        // entries must outlive that call.
        zip_source_t* source = zip_source_buffer(archive, entry.data.data(), entry.data.size(), 0);
        const zip_int64_t index = zip_file_add(archive, entry.name.c_str(), source, ZIP_FL_ENC_RAW);
        if (index < 0)
            return false;
        zip_set_file_compression(archive, static_cast<zip_uint64_t>(index),
                                 entry.stored ? ZIP_CM_STORE : ZIP_CM_DEFLATE, 0);
    }
    // The archive is written here, so a directory that does not exist or a full disk shows up as a
    // failed close.
    return zip_close(archive) == 0;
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
    // Fields left out stay false: {"X.DAT", block} would be a deflated file of 128 blanks.
    const std::vector<std::pair<std::string, std::vector<Entry>>> archives = {
        {"stored.zip", {{"messages.dat", block + block, true}, {"CONTROL.DAT", "BOARD\r\n", true}}},
        {"directories.zip", {{"SUB/", "", false, true}, {"SUB/MESSAGES.DAT", block}, {"SUB\\CONTROL.DAT", "X"}}},
        {"escaping.zip", {{"../MESSAGES.DAT", block}, {"/CONTROL.DAT", "X"}, {"..", "X"}, {"a/..", "X"}}},
        {"case-twins.zip", {{"MESSAGES.DAT", block}, {"messages.dat", block}, {"CONTROL.DAT", "X"}}},
    };
    for (const auto& [name, entries] : archives) {
        if (!writeZip(dir + name, entries)) {
            std::fprintf(stderr, "fuzz_seed_zips: cannot write %s\n", name.c_str());
            return 1;
        }
    }
    return 0;
}
