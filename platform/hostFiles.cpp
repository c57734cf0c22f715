// platform/hostFiles.cpp
// The archivers' host services the same on every host: file kinds, same files, temporary files.
#include "platform/hostFiles.h"

#include "platform/hostLayer.h"

#include <bit>
#include <cstdint>
#include <string_view>
#include <vector>

namespace platform {

namespace {

// ".zvk", the stem's digits, the count's digits, ".tmp".
constexpr std::size_t countDigits = 8;
// These fixed widths let the count be found by stepping back from a path's end: in a path ending
// "0000002a.tmp" it starts 12 characters before the end.
constexpr std::size_t suffixLength = 4;

// The temporary files of one directory and stem: a bit for each count from `first` on, set from
// just before the file is made until a rename or a removal takes it. An extraction of 65,536 files
// costs 8 KB here, not a list of their names.
struct TempRun {
    std::string path;   // of one file of the run; removeTempFiles rewrites its count in place
    // The count that bit 0 of `live` stands for; a run begun at count 5 keeps count 75 as bit 70,
    // which is bit 6 of word 1.
    std::uint32_t first = 0;
    std::vector<std::uint64_t> live;
};

struct TempNames {
    bool seeded = false;
    std::uint32_t stem = 0;
    // Shared by all directories and stems and never set back, so a run's counts may have gaps
    // where files went to another directory in between; those bits stay clear.
    std::uint32_t count = 0;
    std::vector<TempRun> runs;
};

// Made on first use, not by a global constructor.
TempNames& tempNames()
{
    static TempNames names;
    return names;
}

void putHex(char* digits, std::uint32_t value)
{
    // Filled from the last digit back, so leading zeros take up the full width: 42 becomes
    // "0000002a". No terminating zero is written.
    for (std::size_t i = countDigits; i-- > 0;) {
        digits[i] = "0123456789abcdef"[value & 0xF];
        value >>= 4;
    }
}

char* countOf(std::string& path)
{
    return path.data() + path.size() - suffixLength - countDigits;
}

// The run that `path` belongs to and its count there; null when it is not one of ours.
TempRun* runOf(std::vector<TempRun>& runs, std::string_view path, std::uint32_t& count)
{
    for (auto run = runs.rbegin(); run != runs.rend(); ++run) {
        // Cannot go below zero, since each stored path was built by enterTempFile and ends in the
        // count and suffix.
        const std::size_t countAt = run->path.size() - suffixLength - countDigits;
        // The sizes are compared first because the later offsets are only known to lie inside
        // `path` when both lengths agree.
        if (path.size() != run->path.size() || path.compare(0, countAt, run->path, 0, countAt) != 0
            || path.compare(countAt + countDigits, suffixLength, run->path, countAt + countDigits, suffixLength) != 0)
            continue;
        count = 0;
        for (std::size_t i = countAt; i < countAt + countDigits; ++i) {
            const char c = path[i];
            // Capitals are refused, as putHex writes lower case only; a name differing in that is
            // not one of the list's.
            const int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
            if (digit < 0)
                return nullptr;
            count = (count << 4) | static_cast<std::uint32_t>(digit);
        }
        return count >= run->first ? &*run : nullptr;
    }
    return nullptr;
}

// Every byte, as the system may take fewer than asked at a time; a negative offset writes at the
// handle's own position.
HostError writeAll(HostFile& file, std::int64_t offset, const void* bytes, std::size_t count)
{
    const char* next = static_cast<const char*>(bytes);
    std::size_t done = 0;
    while (done < count) {
        std::size_t written = 0;
        // A negative offset is passed on unchanged for each piece, since the handle's position
        // moves by itself; a real offset has to be advanced by the bytes already written.
        const std::int64_t at = offset < 0 ? offset : offset + static_cast<std::int64_t>(done);
        if (const HostError error = hostWriteSome(file.handle, at, next + done, count - done, written))
            return error;
        done += written;
    }
    return 0;
}

} // namespace

HostKind hostKind(const std::string& path)
{
    return hostStatus(path).kind;
}

bool sameHostFile(const std::string& first, const std::string& second)
{
    const HostStatus a = hostStatus(first);
    const HostStatus b = hostStatus(second);
    // Missing entries all carry the same zero id, so without the kind checks two absent paths
    // would count as one file.
    return a.kind != HostKind::missing && b.kind != HostKind::missing && a.id == b.id;
}

std::string posixDirectoryOf(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    if (slash == 0)
        return "/";
    return path.substr(0, slash);
}

std::string posixJoinPath(const std::string& directory, const std::string& name)
{
    if (directory.empty())
        return name;
    if (directory.back() == '/')
        return directory + name;
    return directory + "/" + name;
}

std::string windowsDirectoryOf(const std::string& path)
{
    const std::size_t separator = path.find_last_of("\\/");
    if (separator == std::string::npos)
        return path.size() >= 2 && path[1] == ':' ? path.substr(0, 2) : ".";
    // The separator stays when it is the root itself: "C:\\x" gives "C:\\", because "C:" alone
    // would mean the drive's current directory.
    if (separator == 0 || (separator == 2 && path[1] == ':'))
        return path.substr(0, separator + 1);
    return path.substr(0, separator);
}

std::string windowsJoinPath(const std::string& directory, const std::string& name)
{
    if (directory.empty())
        return name;
    // A bare drive takes no separator: "C:" and "x" give "C:x", relative to that drive's current
    // directory, where "C:\\x" would name the root.
    if (isSeparator(directory.back()) || (directory.size() == 2 && directory[1] == ':'))
        return directory + name;
    return directory + "\\" + name;
}

std::string hostDirectoryOf(const std::string& path)
{
#ifdef _WIN32
    return windowsDirectoryOf(path);
#else
    return posixDirectoryOf(path);
#endif
}

std::string joinHostPath(const std::string& directory, const std::string& name)
{
#ifdef _WIN32
    return windowsJoinPath(directory, name);
#else
    return posixJoinPath(directory, name);
#endif
}

std::string enterTempFile(const std::string& directory, std::uint64_t entropy, bool fresh)
{
    TempNames& names = tempNames();
    if (!names.seeded || fresh) {
        // The old stem is mixed in, so a redraw does not rest on the entropy alone; the upper half
        // of the product is taken because the lower bits carry into it.
        const std::uint64_t mix = (entropy ^ names.stem) * 0x9E3779B97F4A7C15ull;
        names.stem = static_cast<std::uint32_t>(mix >> 32);
        names.seeded = true;
    }
    // Used up even when the file is then not made, so a failed attempt's count is not handed out
    // again by the next call.
    const std::uint32_t count = names.count++;
    char digits[2 * countDigits];
    putHex(digits, names.stem);
    putHex(digits + countDigits, count);
    std::string path = joinHostPath(directory, ".zvk" + std::string(digits, sizeof digits) + ".tmp");
    std::uint32_t found = 0;
    TempRun* run = runOf(names.runs, path, found);
    if (run == nullptr) {
        names.runs.push_back({path, count, {}});
        run = &names.runs.back();
    }
    // Not negative: runOf returns a run only when the count is at or above its `first`, and a new
    // run starts at this very count.
    const std::uint32_t bit = count - run->first;
    if (run->live.size() <= bit / 64)
        run->live.resize(bit / 64 + 1);
    run->live[bit / 64] |= std::uint64_t{1} << (bit % 64);
    return path;
}

void forgetTempFile(const std::string& path)
{
    std::uint32_t count = 0;
    TempRun* run = runOf(tempNames().runs, path, count);
    const std::uint32_t bit = run != nullptr ? count - run->first : 0;
    // Renames and removals pass ordinary paths here too, and a path of the right form may hold a
    // count never entered, so both the run and the word are checked.
    if (run != nullptr && bit / 64 < run->live.size())
        run->live[bit / 64] &= ~(std::uint64_t{1} << (bit % 64));
}

HostError createTempFile(const std::string& directory, HostFile& file, std::string& path)
{
    forgetCaseIndex();
    HostError error = 0;
    // Only a name already taken leads to another attempt, with a new stem from the second on;
    // other errors return at once.
    for (unsigned attempt = 0; attempt < 100; ++attempt) {
        const std::string candidate = enterTempFile(directory, hostTempEntropy(), attempt > 0);
        bool taken = false;
        error = hostCreateNewFile(candidate, file, taken);
        if (error == 0) {
            // This copy may run out of memory, but the name is already listed, so removeTempFiles
            // still finds the file.
            path = candidate;
            return 0;
        }
        // A taken name belongs to a file made elsewhere; left in the list, it would have
        // removeTempFiles delete that file.
        forgetTempFile(candidate);
        if (!taken)
            return error;
    }
    return error;
}

HostError readHostFileAt(HostFile& file, std::uint64_t offset, void* bytes, std::size_t count, std::size_t& got)
{
    got = 0;
    char* next = static_cast<char*>(bytes);
    while (got < count) {
        std::size_t read = 0;
        if (const HostError error = hostReadSome(file.handle, static_cast<std::int64_t>(offset + got), next + got,
                                                 count - got, read))
            return error;
        // No bytes without an error means the end of the file: the result is success and `got`
        // tells how much there was.
        if (read == 0)
            break;
        got += read;
    }
    return 0;
}

HostError writeHostFile(HostFile& file, const void* bytes, std::size_t count)
{
    return writeAll(file, -1, bytes, count);
}

HostError writeHostFileAt(HostFile& file, std::uint64_t offset, const void* bytes, std::size_t count)
{
    return writeAll(file, static_cast<std::int64_t>(offset), bytes, count);
}

HostError renameHostFile(const std::string& from, const std::string& to, bool replace)
{
    startOwnChange();
    const HostError error = hostRenameFile(from, to, replace);
    endOwnChange(error == 0 ? to : std::string());
    // After a failed rename the temporary file is still at `from`, so it stays listed for
    // removeTempFiles.
    if (error == 0)
        forgetTempFile(from);
    return error;
}

HostError removeHostFile(const std::string& path)
{
    startOwnChange();
    bool gone = false;
    const HostError error = hostRemoveFile(path, gone);
    endOwnChange({});
    // `gone` decides, not the error: a file that is still there stays listed, while one that was
    // already missing is dropped.
    if (gone)
        forgetTempFile(path);
    return error;
}

void removeTempFiles()
{
    // Taken out first: each removal would otherwise change the runs being walked.
    std::vector<TempRun> runs;
    // A swap allocates nothing. The forgetTempFile inside each removal then finds an empty list,
    // and a file whose removal fails is not tried again by a later call.
    runs.swap(tempNames().runs);
    for (TempRun& run : runs) {
        for (std::size_t word = 0; word < run.live.size(); ++word) {
            // Each step clears the lowest set bit of a copy, so only live files cost a turn:
            // binary 10100 gives bit 2, then bit 4.
            for (std::uint64_t bits = run.live[word]; bits != 0; bits &= bits - 1) {
                const int bit = std::countr_zero(bits);
                // The reverse of enterTempFile's sum: with `first` 5, word 1 and bit 6 give count
                // 75, written over the old digits as "0000004b" without a new string.
                putHex(countOf(run.path), run.first + static_cast<std::uint32_t>(word * 64 + bit));
                removeHostFile(run.path);
            }
        }
    }
}

} // namespace platform
