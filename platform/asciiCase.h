// platform/asciiCase.h
// Host names compared as DOS compares file names: only the ASCII letters ignore case.
#pragma once

#include <cstddef>
#include <string_view>

namespace platform {

inline char lowerAscii(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

inline bool equalIgnoringCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (lowerAscii(a[i]) != lowerAscii(b[i]))
            return false;
    return true;
}

// Name order of a directory search: ignoring case, byte order among names equal ignoring case,
// so mybbs1, mybbs2 and MYBBS3 come in that order.
inline bool lessIgnoringCase(std::string_view a, std::string_view b)
{
    const std::size_t common = a.size() < b.size() ? a.size() : b.size();
    for (std::size_t i = 0; i < common; ++i)
        if (lowerAscii(a[i]) != lowerAscii(b[i]))
            return static_cast<unsigned char>(lowerAscii(a[i])) < static_cast<unsigned char>(lowerAscii(b[i]));
    if (a.size() != b.size())
        return a.size() < b.size();
    return a < b;
}

} // namespace platform
