// fuzz/packetFilesFuzz.cpp
// Fuzz target: the CONTROL.DAT completion and the moving of HEADERS.DAT and VOTING.DAT keys.
//
// An even first byte: the rest, split at each 0xFE byte, is a run of CONTROL.DAT files followed
// by the indexed conferences (16-bit little-endian numbers); the completed CONTROL.DAT, the board
// IDs and the lists are compared with tests/referenceExtras.h. An odd first byte: bytes 1-4 are
// the packet's place (blocks before it, its own blocks; 16 bits each), byte 5 the chunk size the
// scan is fed in, the rest the keyed file; soundness, the moved bytes and the keys are compared
// with the reference.
#include "extras/controlFile.h"
#include "extras/keyedSections.h"
#include "fuzz/fuzzSupport.h"
#include "tests/referenceExtras.h"

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace {

using fuzz::require;

void controlCase(std::string_view input)
{
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t mark = input.find('\xFE', start);
        parts.emplace_back(input.substr(start, mark == std::string_view::npos ? std::string_view::npos : mark - start));
        if (mark == std::string_view::npos)
            break;
        start = mark + 1;
    }
    if (parts.size() < 2)
        return;
    const std::string numbers = parts.back();
    parts.pop_back();
    std::set<std::uint16_t> indexed;
    for (std::size_t i = 0; i + 1 < numbers.size(); i += 2)
        indexed.insert(static_cast<std::uint16_t>(static_cast<unsigned char>(numbers[i]) |
                                                  static_cast<unsigned char>(numbers[i + 1]) << 8));

    extras::ConferenceNames earlier;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const extras::ControlList list = extras::readControl(parts[i]);
        const auto expected = reference::conferenceList(parts[i]);
        require(list.readable == expected.has_value(), "readable as the reference");
        require(list.boardId == reference::boardId(parts[i]), "board ID as the reference");
        if (expected) {
            require(list.conferences.size() == expected->size(), "as many conferences as the reference");
            for (std::size_t c = 0; c < expected->size(); ++c)
                require(list.conferences[c].number == (*expected)[c].first &&
                            list.conferences[c].nameLine == (*expected)[c].second,
                        "conference as the reference");
        }
        if (i + 1 < parts.size())
            extras::takeNames(earlier, list);
    }
    const std::vector<std::uint16_t> ascending(indexed.begin(), indexed.end());
    require(extras::completeControl(parts.back(), earlier, ascending) == reference::mergedControl(parts, indexed),
            "completed CONTROL.DAT as the reference");
}

void keyedCase(std::string_view input)
{
    if (input.size() < 5)
        return;
    const auto byte = [&](std::size_t i) { return static_cast<std::uint64_t>(static_cast<unsigned char>(input[i])); };
    const std::uint64_t shift = (byte(0) | byte(1) << 8) * 128;
    const std::uint64_t limit = ((byte(2) | byte(3) << 8) + 1) * 128;
    const std::size_t chunk = static_cast<std::size_t>(byte(4)) + 1;
    const std::string_view file = input.substr(5);

    std::vector<std::uint64_t> keys;
    extras::KeyedFile keyed = extras::startKeyedFile(shift, limit);
    keyed.keys = &keys;
    std::string out;
    for (std::size_t at = 0; at < file.size(); at += chunk)
        extras::feedKeyedFile(keyed, file.substr(at, chunk), out);
    const bool sound = extras::endKeyedFile(keyed);

    std::vector<std::uint64_t> expectedKeys;
    const auto expected = reference::movedKeys(file, shift, limit, &expectedKeys);
    require(sound == expected.has_value(), "sound as the reference");
    if (sound) {
        require(out == *expected, "moved bytes as the reference");
        require(keys == expectedKeys, "moved keys as the reference");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);
    if ((data[0] & 1) == 0)
        controlCase(input);
    else
        keyedCase(input);
    return 0;
}
