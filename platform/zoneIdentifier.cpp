// platform/zoneIdentifier.cpp
// Reading a Zone.Identifier stream as Windows's own profile reader does, on every host.
#include "platform/zoneIdentifier.h"

#include "platform/asciiCase.h"

#include <string>

namespace platform {

namespace {

// Finds which zone a Zone.Identifier text names and says whether that zone marks a download.
// UTF-16 text is first narrowed to ASCII; then one loop cuts lines off the front, remembers
// whether the current section is the wanted one, and returns at the first matching key. No state
// outlives a call, and -1 stands for no zone.
std::string_view trimmed(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
        text.remove_suffix(1);
    return text;
}

// A UTF-16 stream's text with its ASCII kept and anything else as "?": the keys and numbers
// looked for are ASCII.
std::string narrowed(std::string_view utf16)
{
    std::string text;
    // A unit with a non-zero high byte becomes one "?", so a low byte that looks like a line end
    // or "=" is not taken for one; an odd last byte is dropped.
    for (std::size_t at = 0; at + 1 < utf16.size(); at += 2)
        text += utf16[at + 1] == 0 && static_cast<unsigned char>(utf16[at]) < 0x80 ? utf16[at] : '?';
    return text;
}

} // namespace

int zoneOfIdentifier(std::string_view stream)
{
    std::string wide;
    if (stream.starts_with("\xFF\xFE")) {
        wide = narrowed(stream.substr(2));
        // The view now points into wide, which has to live as long as the loop.
        stream = wide;
    } else if (stream.starts_with("\xEF\xBB\xBF")) {
        stream.remove_prefix(3);
    }
    bool inZoneTransfer = false;
    while (!stream.empty()) {
        const std::size_t end = stream.find('\n');
        const std::string_view line = trimmed(stream.substr(0, end));
        stream = end == std::string_view::npos ? std::string_view() : stream.substr(end + 1);
        if (line.starts_with('[')) {
            const std::size_t close = line.find(']');
            inZoneTransfer = close != std::string_view::npos && equalIgnoringCase(trimmed(line.substr(1, close - 1)), "ZoneTransfer");
            continue;
        }
        const std::size_t equals = line.find('=');
        if (!inZoneTransfer || equals == std::string_view::npos || !equalIgnoringCase(trimmed(line.substr(0, equals)), "ZoneId"))
            continue;
        const std::string_view value = trimmed(line.substr(equals + 1));
        int zone = 0;
        std::size_t digits = 0;
        // Reading stops after nine digits, so 999999999 is the largest result and the int cannot
        // overflow; "3abc" gives 3.
        for (; digits < value.size() && digits < 9 && value[digits] >= '0' && value[digits] <= '9'; ++digits)
            zone = zone * 10 + (value[digits] - '0');
        return digits > 0 ? zone : -1;
    }
    return -1;
}

bool zoneMarksDownload(int zone)
{
    return zone == 3 || zone == 4;
}

} // namespace platform
