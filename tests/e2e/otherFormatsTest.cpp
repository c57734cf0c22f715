// tests/e2e/otherFormatsTest.cpp
// Whole runs on packets in the other formats pkunzip.exe reads: merges, and archives made to hurt it.
#include "tests/e2e/checks.h"
#include "tests/e2e/harness.h"
#include "tests/e2e/otherFormats.h"
#include "tests/zipBytes.h"

#include <gtest/gtest.h>

#include <sys/stat.h>   // mkfifo

namespace e2e {
namespace {

using Entries = std::map<std::string, std::string>;

// Three packets of one board, the last with files of the extra run, as zips.
std::vector<std::string> makeZipPackets(const Scratch& scratch)
{
    makePacket(scratch / "A.QWK", {"--messages", "9", "--blocks", "3", "--spread", "--conferences", "4", "--seed", "21"});
    makePacket(scratch / "B.QWK", {"--messages", "6", "--blocks", "2", "--conferences", "3", "--seed", "22"});
    makePacket(scratch / "C.QWK", {"--messages", "12", "--blocks", "4", "--conferences", "10", "--seed", "23"});
    Entries last = zipEntries(scratch / "C.QWK");
    last["DOOR.ID"] = "DOOR = Zorvak test\r\nCONTROLNAME = ZORVAK\r\n";
    last["BLT-0.1"] = "A bulletin\r\n";
    writeZip(scratch / "C.QWK", last);
    return {"A.QWK", "B.QWK", "C.QWK"};
}

// The same packets, each packed in the format its list names ("zip" keeps the zip).
void repack(const Scratch& from, const Scratch& to, const std::vector<std::string>& packets,
            const std::vector<const Packer*>& formats)
{
    for (std::size_t i = 0; i < packets.size(); ++i) {
        if (formats[i] == nullptr)
            fs::copy_file(from / packets[i], to / packets[i]);
        else
            packWith(*formats[i], zipEntries(from / packets[i]), to / packets[i]);
    }
}

const Packer* packerOf(const std::string& format)
{
    for (const Packer& packer : packers())
        if (packer.format == format)
            return &packer;
    return nullptr;
}

// A merge of packets in another format gives what the merge of the same packets zipped gives:
// the same console, and a new packet of the same files, byte for byte.
void expectSameMergeAsZipped(const std::vector<const Packer*>& formats)
{
    Scratch zipped;
    const std::vector<std::string> packets = makeZipPackets(zipped);
    Scratch packed;
    repack(zipped, packed, packets, formats);
    std::vector<std::string> params = {"NEW"};
    params.insert(params.end(), packets.begin(), packets.end());
    std::vector<fs::path> sources;
    for (const std::string& packet : packets)
        sources.push_back(zipped / packet);
    expectMerge(zipped, params, sources);

    // The zips' run once more, for its console.
    Scratch again;
    for (const std::string& packet : packets)
        fs::copy_file(zipped / packet, again / packet);
    const RunResult fromZips = runZorvak(params, again.root);

    const RunResult result = runZorvak(params, packed.root);

    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out, fromZips.out);
    EXPECT_EQ(result.err, fromZips.err);
    std::vector<std::string> expectedFiles = packets;
    expectedFiles.push_back("NEW.qwk");
    EXPECT_EQ(listDirectory(packed.root), expectedFiles);
    const Entries made = zipEntries(packed / "NEW.qwk");
    const Entries zippedMade = zipEntries(zipped / "NEW.qwk");
    EXPECT_EQ(made.size(), zippedMade.size());
    for (const auto& [name, data] : zippedMade) {
        SCOPED_TRACE(name);
        ASSERT_EQ(made.count(name), 1u);
        EXPECT_TRUE(sameBytes(made.at(name), data));
    }
}

class FormatRunTest : public ::testing::TestWithParam<std::string> {};

TEST_P(FormatRunTest, MergeGivesWhatTheSamePacketsZippedGive)
{
    const Packer& packer = *packerOf(GetParam());
    if (!available(packer))
        GTEST_SKIP() << "no " << packer.program << " on this machine to make " << packer.format
                     << " packets (Debian 12 has no packer for RAR; the RAR tests here build stored ones)";
    expectSameMergeAsZipped({&packer, &packer, &packer});
}

INSTANTIATE_TEST_SUITE_P(Formats, FormatRunTest,
                         ::testing::Values("7z", "tar", "tar.gz", "tar.bz2", "tar.xz", "LHA", "CAB", "RAR",
                                           "RAR 4 stored", "RAR 5 stored"),
                         [](const ::testing::TestParamInfo<std::string>& format) {
                             std::string name;
                             for (const char c : format.param)
                                 if (std::isalnum(static_cast<unsigned char>(c)))
                                     name += c;
                             return name;
                         });

// Boards pack in what each chose: one run takes a 7z, a tgz and a zip packet alike.
TEST(FormatRunTest, PacketsOfSeveralFormatsMergeInOneRun)
{
    for (const char* program : {"7z", "tar"})
        if (!findPacker(program))
            GTEST_SKIP() << "no " << program << " on this machine";
    expectSameMergeAsZipped({packerOf("7z"), packerOf("tar.gz"), nullptr});
    expectSameMergeAsZipped({packerOf("RAR 5 stored"), nullptr, packerOf("RAR 4 stored")});
}

// One kind of hostile archive as each format can carry it; a format that has no such entry
// (LHA and CAB hold no hard links) or that no packer or builder here makes has none.
struct Hostile {
    std::string format;
    // Writes the archive; false when the format cannot carry this kind.
    std::function<bool(const fs::path& archive, const Scratch& scratch)> make;
};

const std::string goodMessages = std::string(128, 'M') + std::string(128, 'm');
const std::string evil = "evil\r\n";

// The bytes of a tar compressed by `program` (gzip, bzip2, xz), or as they are.
void writeTar(const fs::path& archive, const std::string& tar, const std::string& compressor)
{
    if (compressor.empty()) {
        writeFile(archive, tar);
        return;
    }
    writeFile(archive.string() + ".tar", tar);
    const std::optional<fs::path> program = findPacker(compressor);
    ASSERT_TRUE(program) << compressor;
    const RunResult made = run(*program, {compressor, "-f", "-k", archive.filename().string() + ".tar"},
                               archive.parent_path(), {});
    ASSERT_EQ(made.exitCode, 0) << made.err;
    const std::string suffix = compressor == "gzip" ? ".gz" : compressor == "bzip2" ? ".bz2" : ".xz";
    fs::rename(archive.string() + ".tar" + suffix, archive);
    fs::remove(archive.string() + ".tar");
}

// The tar formats: every kind in a header of its own.
std::vector<Hostile> tarFormats(const std::function<std::vector<TarEntry>(const Scratch&)>& entries)
{
    std::vector<Hostile> formats;
    for (const auto& [format, compressor] :
         std::vector<std::pair<std::string, std::string>>{{"tar", ""}, {"tar.gz", "gzip"}, {"tar.bz2", "bzip2"},
                                                          {"tar.xz", "xz"}}) {
        formats.push_back({format, [entries, compressor](const fs::path& archive, const Scratch& scratch) {
                               writeTar(archive, tarBytes(entries(scratch)), compressor);
                               return true;
                           }});
    }
    return formats;
}

// A zip of the entries, its central records changed by `change`.
Hostile zipFormat(const Entries& entries,
                  const std::function<void(std::string& bytes)>& change = [](std::string&) {})
{
    return {"zip", [entries, change](const fs::path& archive, const Scratch&) {
                writeZip(archive, entries);
                std::string bytes = readFile(archive);
                change(bytes);
                writeFile(archive, bytes);
                return true;
            }};
}

// The central record of the entry made by Unix with the given file type.
void markUnixType(std::string& bytes, const std::string& name, std::uint32_t type)
{
    ASSERT_TRUE(zipbytes::forEachRecord(bytes, name, [&](std::size_t central, std::size_t) {
        bytes[central + 5] = 3;   // made by: Unix
        zipbytes::putLittle(bytes, central + 38, (type | 0644) << 16);
    }));
}

// 7z of the files as the packer finds them in a folder of the scratch directory; `make` puts
// them there. Names are taken from its standard input where a path cannot give them.
Hostile sevenZip(const std::function<std::vector<std::string>(const fs::path& folder)>& make)
{
    return {"7z", [make](const fs::path& archive, const Scratch& scratch) {
                const std::optional<fs::path> program = findPacker("7z");
                if (!program)
                    return false;
                const fs::path folder = scratch / "packed";
                fs::create_directories(folder);
                std::vector<std::string> args = {"7z", "a", "-bd", "-y", "-snl", fs::absolute(archive).string()};
                for (const std::string& word : make(folder))
                    args.push_back(word);
                const RunResult made = run(*program, args, folder, {"PATH=/usr/bin:/bin"});
                EXPECT_EQ(made.exitCode, 0) << made.out << made.err;
                fs::remove_all(folder);
                return true;
            }};
}

// 7z entries named as no file on disk can be: the packer stores what -si names.
Hostile sevenZipNamed(const std::string& name)
{
    return {"7z", [name](const fs::path& archive, const Scratch& scratch) {
                const std::optional<fs::path> program = findPacker("7z");
                if (!program)
                    return false;
                writeFile(scratch / "MESSAGES.DAT", goodMessages);
                writeFile(scratch / "in", evil);
                const std::string absolute = fs::absolute(archive).string();
                EXPECT_EQ(run(*program, {"7z", "a", "-bd", absolute, "MESSAGES.DAT"}, scratch.root, {}).exitCode, 0);
                // Standard input is a file here, so the entry is stored as one.
                writeScript(scratch / "named.sh", "exec \"$0.7z\" a -bd -si'" + name + "' \"$1\" < in\n");
                fs::copy_file(*program, scratch / "named.sh.7z");
                const RunResult made = run("/bin/sh", {"sh", (scratch / "named.sh").string(), absolute}, scratch.root,
                                           {"PATH=/usr/bin:/bin"});
                EXPECT_EQ(made.exitCode, 0) << made.out << made.err;
                for (const char* helper : {"named.sh", "named.sh.7z", "in", "MESSAGES.DAT"})
                    fs::remove(scratch / helper);
                return true;
            }};
}

// CAB names come from the packer's paths; a name no path gives is written over one of its length.
Hostile cabNamed(const std::string& name)
{
    return {"CAB", [name](const fs::path& archive, const Scratch& scratch) {
                const std::optional<fs::path> program = findPacker("gcab");
                if (!program)
                    return false;
                const std::string stand(name.size() - 9, 'q');
                fs::create_directories(scratch / stand);
                writeFile(scratch / "MESSAGES.DAT", goodMessages);
                writeFile(scratch / stand / "EVIL.DAT", evil);
                const RunResult made = run(*program, {"gcab", "-c", fs::absolute(archive).string(), "MESSAGES.DAT",
                                                      stand + "/EVIL.DAT"},
                                           scratch.root, {});
                EXPECT_EQ(made.exitCode, 0) << made.err;
                std::string bytes = readFile(archive);
                const std::size_t at = bytes.find(stand + "\\EVIL.DAT");
                EXPECT_NE(at, std::string::npos);
                if (at != std::string::npos)
                    bytes.replace(at, name.size(), name);
                writeFile(archive, bytes);
                fs::remove_all(scratch / stand);
                fs::remove(scratch / "MESSAGES.DAT");
                return true;
            }};
}

struct HostileCase {
    std::string what;
    std::vector<Hostile> formats;
    // What pkunzip.exe -o ARCHIVE out/ gives: its lines on standard error (ARCHIVE for the
    // archive's name), its exit code and what out/ then holds.
    std::string err;
    int exitCode;
    Entries written;
    bool errBegins = false;   // the archive's own words follow `err` on its one line
};

// Text that no packer shrinks to nothing, so that half of an archive holds half of it.
std::string noise(std::size_t size)
{
    std::string text(size, ' ');
    std::uint32_t state = 12345;
    for (char& c : text) {
        state = state * 1103515245 + 12345;
        c = static_cast<char>('A' + (state >> 16) % 26);
    }
    return text;
}

// An archive of the packer's format cut in half.
Hostile truncated(const Packer& packer)
{
    return {packer.format, [packer](const fs::path& archive, const Scratch&) {
                if (!available(packer))
                    return false;
                packWith(packer, {{"CONTROL.DAT", noise(3000)}, {"MESSAGES.DAT", noise(200000)}}, archive);
                fs::resize_file(archive, fs::file_size(archive) / 2);
                return true;
            }};
}

constexpr std::uint64_t bombSize = std::uint64_t{3} << 30;

// A packet whose MESSAGES.DAT holds 3 GiB of zeros.
std::vector<Hostile> bombs()
{
    const auto plainTar = [](const fs::path& archive, const Scratch&) {
        // The zeros are a hole in the file: nothing is written for them.
        writeFile(archive, tarBytes({{"MESSAGES.DAT", "", '0', "", bombSize}}));
        fs::resize_file(archive, 512 + bombSize + 1024);
        return true;
    };
    const auto gzipTar = [](const fs::path& archive, const Scratch& scratch) {
        // gzip members one after another are one stream: a MiB of zeros packed once, 3,072 times.
        const auto gzipped = [&](const std::string& data) {
            writeTar(scratch / "part", data, "gzip");
            const std::string bytes = readFile(scratch / "part");
            fs::remove(scratch / "part");
            return bytes;
        };
        const std::string header = tarBytes({{"MESSAGES.DAT", "", '0', "", bombSize}}).substr(0, 512);
        const std::string mebibyte = gzipped(std::string(1 << 20, '\0'));
        std::string bytes = gzipped(header);
        for (std::uint64_t i = 0; i < bombSize >> 20; ++i)
            bytes += mebibyte;
        writeFile(archive, bytes + gzipped(std::string(1024, '\0')));
        return true;
    };
    const auto lhaBomb = [](const fs::path& archive, const Scratch&) {
        // What a packer would make of the zeros is never read: the size stated is enough.
        writeFile(archive, lhaBytes({{"MESSAGES.DAT", std::string(4096, '\x55'), "-lh5-", 0100644, 0xC0000000u}}));
        return true;
    };
    return {{"tar", plainTar}, {"tar.gz", gzipTar}, {"LHA", lhaBomb}};
}

std::vector<HostileCase> hostileCases()
{
    const Entries messagesOnly = {{"MESSAGES.DAT", goodMessages}};
    const Entries flat = {{"EVIL.DAT", evil}, {"MESSAGES.DAT", goodMessages}};
    const auto withTar = [](const TarEntry& other) {
        return tarFormats([other](const Scratch&) {
            return std::vector<TarEntry>{{"MESSAGES.DAT", goodMessages}, other};
        });
    };
    const auto join = [](std::vector<Hostile> a, const std::vector<Hostile>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    const LhaEntry lhaMessages{"MESSAGES.DAT", goodMessages};
    const auto rar = [](const Entries& entries) {
        std::vector<Hostile> both;
        for (const int version : {4, 5})
            both.push_back({"RAR " + std::to_string(version), [entries, version](const fs::path& archive, const Scratch&) {
                                writeFile(archive, rarBytes(entries, version));
                                return true;
                            }});
        return both;
    };
    const auto lha = [](std::vector<LhaEntry> entries) {
        return Hostile{"LHA", [entries](const fs::path& archive, const Scratch&) {
                           writeFile(archive, lhaBytes(entries));
                           return true;
                       }};
    };
    return {
        {"a name that climbs out",
         join(join(withTar({"../../EVIL.DAT", evil}), rar({{"MESSAGES.DAT", goodMessages}, {"../../EVIL.DAT", evil}})),
              {zipFormat({{"MESSAGES.DAT", goodMessages}, {"../../EVIL.DAT", evil}}), sevenZipNamed("../../EVIL.DAT"),
               lha({lhaMessages, {"../../EVIL.DAT", evil}}), cabNamed("..\\..\\..\\EVIL.DAT")}),
         "", 0, flat},
        {"an absolute name",
         join(join(withTar({"/tmp/EVIL.DAT", evil}), rar({{"MESSAGES.DAT", goodMessages}, {"/tmp/EVIL.DAT", evil}})),
              {zipFormat({{"MESSAGES.DAT", goodMessages}, {"/tmp/EVIL.DAT", evil}}), sevenZipNamed("/tmp/EVIL.DAT"),
               lha({lhaMessages, {"/tmp/EVIL.DAT", evil}}), cabNamed("C:\\TMP\\EVIL.DAT")}),
         "", 0, flat},
        // Written in UTF-8, the host's own: 7z stores names in UTF-16, RAR 5 in UTF-8, tar as bytes.
        {"a name beyond ASCII",
         join(join(withTar({"CAF\xC3\x89.DAT", evil}), {rar({{"MESSAGES.DAT", goodMessages}, {"CAF\xC3\x89.DAT", evil}})[1]}),
              {sevenZipNamed("CAF\xC3\x89.DAT")}),
         "", 0, {{"CAF\xC3\x89.DAT", evil}, {"MESSAGES.DAT", goodMessages}}},
        {"a symbolic link",
         join(withTar({"EVIL.DAT", "", '2', "/etc/passwd"}),
              {zipFormat({{"MESSAGES.DAT", goodMessages}, {"EVIL.DAT", "/etc/passwd"}},
                         [](std::string& bytes) { markUnixType(bytes, "EVIL.DAT", 0120000); }),
               sevenZip([](const fs::path& folder) {
                   writeFile(folder / "MESSAGES.DAT", goodMessages);
                   fs::create_symlink("/etc/passwd", folder / "EVIL.DAT");
                   return std::vector<std::string>{"MESSAGES.DAT", "EVIL.DAT"};
               }),
               lha({lhaMessages, {"EVIL.DAT|/etc/passwd", "", "-lh0-", 0120777}})}),
         "pkunzip.exe: skipping entry EVIL.DAT: it is a symbolic link, not a file\n", 1, messagesOnly},
        {"a hard link", withTar({"EVIL.DAT", "", '1', "MESSAGES.DAT"}),
         "pkunzip.exe: skipping entry EVIL.DAT: it is a hard link, not a file\n", 1, messagesOnly},
        {"a device",
         join(withTar({"EVIL.DAT", "", '3'}),
              {zipFormat({{"MESSAGES.DAT", goodMessages}, {"EVIL.DAT", ""}},
                         [](std::string& bytes) { markUnixType(bytes, "EVIL.DAT", 0020000); })}),
         "pkunzip.exe: skipping entry EVIL.DAT: it is a device, not a file\n", 1, messagesOnly},
        {"a FIFO",
         join(withTar({"EVIL.DAT", "", '6'}), {sevenZip([](const fs::path& folder) {
                  writeFile(folder / "MESSAGES.DAT", goodMessages);
                  EXPECT_EQ(::mkfifo((folder / "EVIL.DAT").c_str(), 0644), 0);
                  return std::vector<std::string>{"MESSAGES.DAT", "EVIL.DAT"};
              })}),
         "pkunzip.exe: skipping entry EVIL.DAT: it is not a file\n", 1, messagesOnly},
        {"a folder", join(withTar({"EVIL", "", '5'}), {lha({lhaMessages, {"EVIL/", "", "-lhd-", 040755}})}), "", 0,
         messagesOnly},
        {"data longer than its stated size",
         {lha({{"MESSAGES.DAT", goodMessages + evil, "-lh0-", 0100644, static_cast<std::uint32_t>(goodMessages.size())}}),
          zipFormat({{"MESSAGES.DAT", goodMessages + evil}}, [](std::string& bytes) {
              ASSERT_TRUE(zipbytes::understateSize(bytes, "MESSAGES.DAT", static_cast<std::uint32_t>(goodMessages.size())));
          })},
         "pkunzip.exe: cannot extract MESSAGES.DAT: its data is longer than its size\n", 1, {}},
        {"a truncated archive",
         [] {
             std::vector<Hostile> all;
             for (const Packer& packer : packers())
                 if (packer.format != "CAB")
                     all.push_back(truncated(packer));
             return all;
         }(),
         "pkunzip.exe: cannot open archive HOSTILE.QWK: ", 1, {}, true},
        // Its directory comes first and is whole: only the entry whose data is cut is damaged.
        {"a truncated CAB", {truncated(*packerOf("CAB"))},
         "pkunzip.exe: cannot extract MESSAGES.DAT: Truncated CAB header\n", 1, {{"CONTROL.DAT", noise(3000)}}},
        {"a decompression bomb", bombs(),
         "pkunzip.exe: skipping entry MESSAGES.DAT: its 3221225472 bytes pass 2 GiB, more than any packet file holds\n",
         1, {}},
    };
}

// Each kind of hostile entry in every format that can carry it: written flat or left out exactly
// as the zip rules say, the other entry still extracted, nothing outside the target directory,
// no temporary file left.
TEST(FormatHostileRunTest, EntriesAreWrittenFlatOrLeftOutAsInAZip)
{
    for (const HostileCase& hostile : hostileCases()) {
        for (const Hostile& format : hostile.formats) {
            SCOPED_TRACE(hostile.what + " in " + format.format);
            Scratch scratch;
            fs::create_directories(scratch / "deep" / "down");
            const fs::path archive = scratch / "deep" / "down" / "HOSTILE.QWK";
            if (!format.make(archive, scratch))
                continue;
            // The plain tar bomb's 3 GiB are a hole in the file, not read here.
            const bool small = fs::file_size(archive) < (64u << 20);
            const std::string bytes = small ? readFile(archive) : "";
            const std::uintmax_t size = fs::file_size(archive);
            fs::create_directory(scratch / "deep" / "down" / "out");
            const fs::path pkunzip = binProgram("pkunzip.exe");

            const RunResult result =
                run(pkunzip, {pkunzip.string(), "-o", "HOSTILE.QWK", "out/"}, scratch / "deep" / "down", {});

            if (hostile.errBegins) {
                EXPECT_TRUE(result.err.starts_with(hostile.err)) << result.err;
                EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
            } else {
                EXPECT_EQ(result.err, hostile.err);
            }
            EXPECT_EQ(result.exitCode, hostile.exitCode);
            Entries written;
            for (const std::string& name : listDirectory(scratch / "deep" / "down" / "out"))
                written[name] = readFile(scratch / "deep" / "down" / "out" / name);
            EXPECT_EQ(written, hostile.written);
            EXPECT_EQ(listDirectory(scratch.root), std::vector<std::string>{"deep"});
            EXPECT_EQ(listDirectory(scratch / "deep"), std::vector<std::string>{"down"});
            EXPECT_EQ(listDirectory(scratch / "deep" / "down"), (std::vector<std::string>{"HOSTILE.QWK", "out"}));
            EXPECT_FALSE(fs::exists("/tmp/EVIL.DAT"));
            EXPECT_EQ(fs::file_size(archive), size);
            EXPECT_TRUE(!small || readFile(archive) == bytes);
        }
    }
}

} // namespace
} // namespace e2e
