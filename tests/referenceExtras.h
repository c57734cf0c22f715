// tests/referenceExtras.h
// CONTROL.DAT and the keyed files of a merged packet worked out apart from the program's code.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace reference {

// One line: its text and the line end that follows it ("" for a last line without one).
struct TextLine {
    std::string text;
    std::string end;
};

// Lines as DOS text: CR LF, a lone CR or a lone LF ends one; nothing from the first Ctrl-Z on.
// `rest` receives what follows the last line taken (the Ctrl-Z and after it).
inline std::vector<TextLine> dosLines(std::string_view bytes, std::string* rest = nullptr)
{
    const std::size_t stop = bytes.find('\x1A');
    const std::string_view text = bytes.substr(0, stop);
    if (rest != nullptr)
        *rest = stop == std::string_view::npos ? "" : std::string(bytes.substr(stop));
    std::vector<TextLine> lines;
    std::string current;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' || text[i] == '\n') {
            const bool pair = text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n';
            lines.push_back({current, pair ? "\r\n" : std::string(1, text[i])});
            current.clear();
            if (pair)
                ++i;
        } else {
            current += text[i];
        }
    }
    if (!current.empty())
        lines.push_back({current, ""});
    return lines;
}

inline std::optional<std::uint16_t> conferenceNumber(std::string text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.erase(text.begin());
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.pop_back();
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    text.erase(0, std::min(text.find_first_not_of('0'), text.size() - 1));
    if (text.size() > 5 || std::stoul(text) > 65535)
        return std::nullopt;
    return static_cast<std::uint16_t>(std::stoul(text));
}

// The conference list from line 11 on, as number and name line; nothing when it is not readable.
inline std::optional<std::vector<std::pair<std::uint16_t, std::string>>> conferenceList(std::string_view control)
{
    if (control.size() > (std::size_t{1} << 20))
        return std::nullopt;
    const std::vector<TextLine> lines = dosLines(control);
    if (lines.size() < 11)
        return std::nullopt;
    const auto lastIndex = conferenceNumber(lines[10].text);
    if (!lastIndex || lines.size() < 11 + 2 * (std::size_t{*lastIndex} + 1))
        return std::nullopt;
    std::vector<std::pair<std::uint16_t, std::string>> list;
    for (std::size_t n = 0; n <= *lastIndex; ++n) {
        const auto number = conferenceNumber(lines[11 + 2 * n].text);
        if (!number)
            return std::nullopt;
        list.emplace_back(*number, lines[12 + 2 * n].text);
    }
    return list;
}

// The board's ID: line 5 after its comma, blanks off, upper case; empty when there is none.
inline std::string boardId(std::string_view control)
{
    if (control.size() > (std::size_t{1} << 20))
        return "";
    const std::vector<TextLine> lines = dosLines(control);
    if (lines.size() < 5 || lines[4].text.find(',') == std::string::npos)
        return "";
    std::string id = lines[4].text.substr(lines[4].text.find(',') + 1);
    const std::size_t first = id.find_first_not_of(" \t");
    id = first == std::string::npos ? "" : id.substr(first, id.find_last_not_of(" \t") - first + 1);
    for (char& c : id)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 32);
    return id;
}

// Line 7, whom the packet was made for; empty when there is none.
inline std::string userName(std::string_view control)
{
    if (control.size() > (std::size_t{1} << 20))
        return "";
    const std::vector<TextLine> lines = dosLines(control);
    return lines.size() < 7 ? "" : lines[6].text;
}

// The new packet's CONTROL.DAT: the last source's, with the conferences of `indexed` it lacks
// added behind its list (names from the latest earlier source listing each, else the number).
inline std::string mergedControl(const std::vector<std::string>& controls, const std::set<std::uint16_t>& indexed)
{
    const std::string& last = controls.back();
    const auto list = conferenceList(last);
    if (!list)
        return last;
    std::map<std::uint16_t, std::string> names;
    for (std::size_t i = 0; i + 1 < controls.size(); ++i) {
        if (const auto earlier = conferenceList(controls[i]))
            for (const auto& [number, name] : *earlier)
                names[number] = name;
    }
    std::set<std::uint16_t> listed;
    for (const auto& entry : *list)
        listed.insert(entry.first);
    std::vector<std::uint16_t> missing;
    for (std::uint16_t number : indexed)
        if (!listed.count(number))
            missing.push_back(number);
    if (missing.empty())
        return last;

    std::string rest;
    std::vector<TextLine> lines = dosLines(last, &rest);
    const std::size_t lastName = 12 + 2 * (list->size() - 1);
    const std::string end = lines[lastName].end.empty() ? lines[10].end : lines[lastName].end;
    lines[10].text = std::to_string(list->size() - 1 + missing.size());
    std::vector<TextLine> added;
    for (std::uint16_t number : missing) {
        added.push_back({std::to_string(number), end});
        added.push_back({names.count(number) ? names[number] : std::to_string(number), end});
    }
    if (lines[lastName].end.empty()) {
        lines[lastName].end = end;
        added.back().end = "";
    }
    lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(lastName + 1), added.begin(), added.end());
    std::string merged;
    for (const TextLine& line : lines)
        merged += line.text + line.end;
    return merged + rest;
}

// One packet's HEADERS.DAT or VOTING.DAT moved `shift` bytes on, for a packet whose messages end
// at byte `limit`; nothing when a key line is not "[hex]" (blanks after it allowed), the keys do
// not ascend, one lies outside 128 to `limit`, or the last line has no LF. `keys` gets the moved keys.
inline std::optional<std::string> movedKeys(std::string_view file, std::uint64_t shift, std::uint64_t limit,
                                            std::vector<std::uint64_t>* keys = nullptr,
                                            const std::vector<std::pair<std::uint64_t, std::uint64_t>>& dropped = {})
{
    if (!file.empty() && file.back() != '\n')
        return std::nullopt;
    std::string moved;
    std::vector<std::uint64_t> found;
    std::optional<std::uint64_t> previous;
    bool leftOut = false;   // in the section of a block of `dropped` ([first, end) in blocks)
    std::size_t start = 0;
    while (start < file.size()) {
        const std::size_t lf = file.find('\n', start);
        const std::string_view line = file.substr(start, lf - start);
        start = lf + 1;
        const std::size_t close = line.find(']');
        const std::size_t colon = line.find(':');
        const bool keyLine = !line.empty() && line[0] == '[' && (colon == std::string_view::npos || (close != std::string_view::npos && close < colon));
        if (!keyLine) {
            if (!leftOut)
                moved += std::string(line) + "\n";
            continue;
        }
        if (close == std::string_view::npos || close < 2 || close > 17)
            return std::nullopt;
        const std::string digits(line.substr(1, close - 1));
        if (digits.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
            return std::nullopt;
        const std::string_view after = line.substr(close + 1);
        if (after.find_first_not_of(" \t\r") != std::string_view::npos)
            return std::nullopt;
        const std::uint64_t key = std::stoull(digits, nullptr, 16);
        if (key < 128 || key >= limit || (previous && key <= *previous))
            return std::nullopt;
        previous = key;
        std::uint64_t droppedBefore = 0;
        leftOut = false;
        for (const auto& [first, end] : dropped) {
            if (key / 128 >= first && key / 128 < end)
                leftOut = true;
            else if (end <= key / 128)
                droppedBefore += end - first;
        }
        if (leftOut)
            continue;
        const std::uint64_t movedKey = key - droppedBefore * 128 + shift;
        char hex[32];
        std::snprintf(hex, sizeof hex, "%llx", static_cast<unsigned long long>(movedKey));
        found.push_back(movedKey);
        moved += "[" + std::string(hex) + "]" + std::string(after) + "\n";
    }
    if (keys != nullptr)
        keys->insert(keys->end(), found.begin(), found.end());
    return moved;
}

} // namespace reference
