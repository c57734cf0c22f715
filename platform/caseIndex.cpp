// platform/caseIndex.cpp
// The case rule of a host whose file system keeps case: each component looked up as written,
// then ignoring case, the names of the directories it read kept as hashes while they stay unchanged.
#include "platform/caseIndex.h"

#include "platform/asciiCase.h"
#include "platform/hostLayer.h"

#include <array>
#include <string>
#include <tuple>

namespace platform {

namespace {

// FNV-1a over the lowered name; 0 is kept for the empty slot.
std::uint64_t foldedHash(std::string_view name)
{
    std::uint64_t hash = 0xCBF29CE484222325ull;
    for (char c : name) {
        hash ^= static_cast<unsigned char>(lowerAscii(c));
        hash *= 0x100000001B3ull;
    }
    return hash == 0 ? 1 : hash;
}

std::size_t slotOf(const std::vector<std::uint64_t>& slots, std::uint64_t hash)
{
    const std::size_t mask = slots.size() - 1;
    std::size_t at = static_cast<std::size_t>(hash ^ (hash >> 32)) & mask;
    while (slots[at] != 0 && slots[at] != hash)
        at = (at + 1) & mask;
    return at;
}

void insert(std::vector<std::uint64_t>& slots, std::uint64_t hash, std::size_t& count)
{
    const std::size_t at = slotOf(slots, hash);
    if (slots[at] == 0) {
        slots[at] = hash;
        ++count;
    }
}

} // namespace

void clearNames(FoldedNames& names)
{
    names.slots.clear();
    names.slots.shrink_to_fit();
    names.count = 0;
}

void addName(FoldedNames& names, std::string_view name)
{
    // At most half full, so a probe ends soon; the table doubles as the directory grows.
    if (names.slots.empty() || (names.count + 1) * 2 > names.slots.size()) {
        std::vector<std::uint64_t> larger(names.slots.empty() ? 64 : names.slots.size() * 2, 0);
        std::size_t count = 0;
        for (std::uint64_t hash : names.slots)
            if (hash != 0)
                insert(larger, hash, count);
        names.slots.swap(larger);
        names.count = count;
    }
    insert(names.slots, foldedHash(name), names.count);
}

bool mayHoldName(const FoldedNames& names, std::string_view name)
{
    if (names.slots.empty())
        return false;
    const std::uint64_t hash = foldedHash(name);
    return names.slots[slotOf(names.slots, hash)] == hash;
}

namespace {

// The directories that the case rule read last, kept while only this process's own new record
// files change them: the index build creates one file for every conference in one directory, and
// reading the whole directory again for each would cost the square of their number. A child, a
// delete, a directory made or removed forget them; the modification time guards against others.
struct CaseIndex {
    bool kept = false;
    std::string directory;   // as the case rule names it: empty, or ending in "/"
    DirectoryStamp stamp;
    unsigned long lastUse = 0;
    FoldedNames names;
};

// A few, so a path whose every component needs the case rule keeps each of its directories.
std::array<CaseIndex, 4> caseIndexes;
unsigned long caseIndexUses = 0;

bool unchanged(const CaseIndex& index, const DirectoryStamp& stamp)
{
    return index.stamp == stamp;
}

void forget(CaseIndex& index)
{
    index.kept = false;
    index.directory.clear();
    clearNames(index.names);
}

CaseIndex* keptIndex(const std::string& directory)
{
    for (CaseIndex& index : caseIndexes)
        if (index.kept && index.directory == directory)
            return &index;
    return nullptr;
}

// The entry of `directory` that equals `component` ignoring case, the first in byte order when
// several do; empty when none does or the directory cannot be read.
std::string caseVariant(const std::string& directory, std::string_view component)
{
    DirectoryStamp status;
    const bool stamped = hostDirectoryStamp(directory, status);
    CaseIndex* index = keptIndex(directory);
    if (index != nullptr && stamped && unchanged(*index, status)) {
        index->lastUse = ++caseIndexUses;
        if (!mayHoldName(index->names, component))
            return {};
    }
    if (index == nullptr) {
        index = &caseIndexes[0];
        for (CaseIndex& other : caseIndexes)
            if (!other.kept || other.lastUse < index->lastUse)
                index = &other;
    }
    forget(*index);
    struct Reading {
        FoldedNames* names;   // null: the directory has no stamp to keep its names by
        std::string_view component;
        std::string best;
    } reading{stamped ? &index->names : nullptr, component, {}};
    const auto take = [](void* context, std::string_view name) {
        Reading& read = *static_cast<Reading*>(context);
        if (read.names != nullptr)
            addName(*read.names, name);
        if (equalIgnoringCase(name, read.component) && (read.best.empty() || name < read.best))
            read.best = name;
    };
    if (!hostReadDirectory(directory, take, &reading))
        return {};   // what it forgot costs one more read when the directory can be read again
    if (stamped) {
        index->kept = true;
        index->directory = directory;
        index->lastUse = ++caseIndexUses;
        index->stamp = status;
    }
    return reading.best;
}

} // namespace

void forgetCaseIndex()
{
    for (CaseIndex& index : caseIndexes)
        if (index.kept)
            forget(index);
}

namespace {

// Which kept directories were unchanged when startOwnChange looked.
std::array<bool, std::tuple_size_v<decltype(caseIndexes)>> currentBeforeChange{};

} // namespace

void startOwnChange()
{
    for (std::size_t i = 0; i < caseIndexes.size(); ++i) {
        DirectoryStamp status;
        const CaseIndex& index = caseIndexes[i];
        currentBeforeChange[i] = index.kept && hostDirectoryStamp(index.directory, status) && unchanged(index, status);
    }
}

void endOwnChange(const std::string& addedPath)
{
    for (std::size_t i = 0; i < caseIndexes.size(); ++i) {
        CaseIndex& index = caseIndexes[i];
        if (!index.kept)
            continue;
        DirectoryStamp status;
        if (currentBeforeChange[i] && hostDirectoryStamp(index.directory, status))
            index.stamp = status;
        else
            forget(index);
    }
    if (!addedPath.empty())
        noteNewEntry(addedPath);
}

void noteNewEntry(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    const std::string directory = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    CaseIndex* index = keptIndex(directory);
    if (index == nullptr)
        return;
    DirectoryStamp status;
    if (!hostDirectoryStamp(directory, status)) {
        forget(*index);
        return;
    }
    addName(index->names, std::string_view(path).substr(directory.size()));
    index->stamp = status;
}


std::string caseRulePath(std::string_view dosPath)
{
    std::string result;
    result.reserve(dosPath.size());
    // Once a component matches nothing, nothing below it can exist: the rest is kept as given
    // without another look at the disk.
    bool lookUp = true;
    std::size_t position = 0;
    while (position < dosPath.size()) {
        if (isSeparator(dosPath[position])) {
            result += '/';
            ++position;
            continue;
        }
        std::size_t end = position;
        while (end < dosPath.size() && !isSeparator(dosPath[end]))
            ++end;
        std::string_view component = dosPath.substr(position, end - position);
        position = end;
        if (!lookUp || component == "." || component == "..") {
            result += component;
            continue;
        }
        std::string directory = result;
        result += component;
        // The exact name is by far the common case: one look, no directory scan.
        const EntryState state = hostEntryState(result);
        if (state == EntryState::found)
            continue;
        if (state == EntryState::blocked) {
            lookUp = false; // a file on the way, or no access: nothing to find below
            continue;
        }
        std::string variant = caseVariant(directory, component);
        if (variant.empty()) {
            lookUp = false;
            continue;
        }
        result.resize(directory.size());
        result += variant;
    }
    return result;
}

} // namespace platform
