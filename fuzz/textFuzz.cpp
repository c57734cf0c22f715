// fuzz/textFuzz.cpp
// Fuzz target: the text utilities that read numbers and words, on arbitrary bytes.
//
// The first bytes are the numeric arguments, the rest is the text (longer ones are cut on store,
// which is checked too). Each result is checked against a plain std::string reading of the
// rules, or against what it must be a part of.
#include "fuzz/fuzzSupport.h"
#include "text/boundedText.h"
#include "text/textUtilities.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace {

using fuzz::require;
using text::ScratchText;

constexpr char blank = ' ';

// Word starts (1-based) of the text from position `from` on, as if a blank stood before it.
std::vector<std::size_t> wordStarts(std::string_view s, std::size_t from)
{
    std::vector<std::size_t> starts;
    for (std::size_t p = from; p <= s.size(); ++p) {
        if (s[p - 1] != blank && (p == from || s[p - 2] == blank))
            starts.push_back(p);
    }
    return starts;
}

std::size_t countWords(std::string_view s)
{
    return s.empty() ? 0 : wordStarts(s, 1).size();
}

std::string referenceStrip(char mode, char c, std::string s)
{
    if (mode >= 'a' && mode <= 'z')
        mode = static_cast<char>(mode - 'a' + 'A');
    if (mode == 'L' || mode == 'B') {
        const std::size_t first = s.find_first_not_of(c);
        s = first == std::string::npos ? std::string() : s.substr(first);
    }
    if (mode == 'R' || mode == 'B') {
        const std::size_t last = s.find_last_not_of(c);
        s = last == std::string::npos ? std::string() : s.substr(0, last + 1);
    }
    if (mode == 'A')
        std::erase(s, c);
    return s;
}

std::string referenceSlice(std::string_view s, std::int16_t index, std::int16_t count)
{
    const long start = index < 1 ? 1 : index;
    if (count <= 0 || start > static_cast<long>(s.size()))
        return std::string();
    return std::string(s.substr(static_cast<std::size_t>(start - 1), static_cast<std::size_t>(count)));
}

std::uint8_t referencePositionOf(std::string_view needle, std::string_view value)
{
    if (needle.empty())
        return 0;
    const std::size_t found = value.find(needle);
    return found == std::string_view::npos ? 0 : static_cast<std::uint8_t>(found + 1);
}

void checkWords(std::uint8_t start, std::uint8_t word, std::uint8_t first, std::uint8_t count,
                const ScratchText& t)
{
    const std::string_view s = t.view();

    const std::uint8_t at = text::wordStart(start, word, t);
    std::uint8_t expected = 0;
    if (!s.empty() && word != 0 && start != 0 && start <= s.size()) {
        const std::vector<std::size_t> starts = wordStarts(s, start);
        if (word <= starts.size())
            expected = static_cast<std::uint8_t>(starts[word - 1]);
    }
    require(at == expected, "wordStart differs from the word rule");

    const ScratchText words = text::extractWords(first, count, t);
    const std::string_view w = words.view();
    const std::size_t total = countWords(s);
    if (first == 0 || first > total || count == 0) {
        require(w.empty(), "extractWords gives text where there is no word run");
        return;
    }
    const std::size_t begin = wordStarts(s, 1)[first - 1];
    require(s.substr(begin - 1, w.size()) == w, "extractWords is not a slice of its input at its first word");
    require(!w.empty() && w.front() != blank, "extractWords does not begin with its first word");
    // count + 1 is formed in 8 bits: a count of 255 runs to the end of the text.
    const std::size_t wanted = count == 255 ? total - first + 1 : std::min<std::size_t>(count, total - first + 1);
    require(countWords(w) == wanted, "extractWords holds the wrong number of words");
    const bool reachesLastWord = first + wanted - 1 == total;
    if (reachesLastWord)
        require(begin - 1 + w.size() == s.size(), "a run to the last word must keep the text's end");
    else
        require(w.back() != blank, "a run before the last word must end at a word");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    constexpr std::size_t argumentBytes = 11;
    if (size < argumentBytes)
        return 0;
    const std::uint8_t start = data[0];
    const std::uint8_t word = data[1];
    const std::uint8_t first = data[2];
    const std::uint8_t count = data[3];
    const auto index = static_cast<std::int16_t>(data[4] | (data[5] << 8));
    const auto sliceCount = static_cast<std::int16_t>(data[6] | (data[7] << 8));
    const char mode = static_cast<char>(data[8]);
    const char character = static_cast<char>(data[9]);
    const std::uint8_t split = data[10];
    const std::string_view rest(reinterpret_cast<const char*>(data + argumentBytes), size - argumentBytes);

    // Storing keeps the first 255 bytes exactly.
    const ScratchText t(rest);
    require(t.length == std::min<std::size_t>(rest.size(), 255), "store keeps the wrong length");
    require(t.view() == rest.substr(0, t.length), "store changes the bytes it keeps");
    const std::string_view s = t.view();

    require(text::textToInt(t) == reference::textToInt(s), "textToInt differs from the number rule");
    checkWords(start, word, first, count, t);

    const std::string stripped = text::strip(mode, character, t).str();
    require(stripped == referenceStrip(mode, character, std::string(s)), "strip differs from its mode");

    require(text::slice(t, index, sliceCount).str() == referenceSlice(s, index, sliceCount),
            "slice differs from the slice rule");

    // A needle cut out of the text itself half the time, so that occurrences are found.
    ScratchText needle;
    if ((split & 0x80) != 0 && !s.empty()) {
        const std::size_t from = (split & 0x7F) % s.size();
        needle = ScratchText(s.substr(from, 1 + count % 8));
    } else {
        needle = ScratchText(s.substr(0, std::min<std::size_t>(split & 0x0F, s.size())));
    }
    const ScratchText value(s.substr(std::min<std::size_t>(needle.length, s.size())));
    require(text::positionOf(needle, value) == referencePositionOf(needle.view(), value.view()),
            "positionOf differs from the first occurrence");
    require(text::positionOf(needle, t) == referencePositionOf(needle.view(), s),
            "positionOf differs from the first occurrence");

    const ScratchText joined = t + needle;
    require(joined.length == std::min<std::size_t>(t.length + needle.length, 255), "joining keeps the wrong length");
    require(joined.view() == (std::string(s) + needle.str()).substr(0, joined.length), "joining changes bytes");

    // Numbers written by intToText read back, except the one a decimal text cannot carry.
    const auto number = static_cast<std::int32_t>(static_cast<std::uint32_t>(index) << 16
                                                  | static_cast<std::uint16_t>(sliceCount));
    const std::int16_t readBack = text::textToInt(text::intToText(number));
    require(readBack == (number == INT32_MIN ? 0 : static_cast<std::int16_t>(number & 0xFFFF)),
            "intToText does not read back");
    return 0;
}
