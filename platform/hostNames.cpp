// platform/hostNames.cpp
// Which base names the host can hold as a plain file; the same code on every host.
#include "platform/hostNames.h"

#include "platform/asciiCase.h"

#include <array>

namespace platform {

namespace {

bool isDeviceStem(std::string_view stem)
{
    static constexpr std::array<std::string_view, 4> plain = {"con", "prn", "aux", "nul"};
    for (std::string_view device : plain)
        if (equalIgnoringCase(stem, device))
            return true;
    // COM0 and LPT0 are no devices; the superscript digits some versions also take are not ASCII
    // and cannot reach here as one byte.
    if (stem.size() == 4 && stem[3] >= '1' && stem[3] <= '9')
        return equalIgnoringCase(stem.substr(0, 3), "com") || equalIgnoringCase(stem.substr(0, 3), "lpt");
    return false;
}

} // namespace

bool isPlainWindowsName(std::string_view name)
{
    if (name.empty() || name == "." || name == "..")
        return false;
    if (name.back() == '.' || name.back() == ' ')
        return false;
    for (char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || std::string_view("<>:\"/\\|?*").find(c) != std::string_view::npos)
            return false;
    }
    // The device is reached by its stem before the first dot, blanks before that dot dropped.
    // CreateFile opens the console for these two exactly as they stand.
    if (equalIgnoringCase(name, "CONIN$") || equalIgnoringCase(name, "CONOUT$"))
        return false;
    std::string_view stem = name.substr(0, name.find('.'));
    while (!stem.empty() && stem.back() == ' ')
        stem.remove_suffix(1);
    return !isDeviceStem(stem);
}

bool isPlainWindowsPath(std::string_view path)
{
    auto separator = [](char c) { return c == '\\' || c == '/'; };
    // "\\.\" and "\\?\" open the system's own name spaces, devices and all.
    if (path.size() >= 3 && separator(path[0]) && separator(path[1]) && (path[2] == '.' || path[2] == '?')
        && (path.size() == 3 || separator(path[3])))
        return false;
    const bool drive = path.size() >= 2 && path[1] == ':' && ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
    if (drive)
        path.remove_prefix(2);
    while (!path.empty()) {
        std::size_t end = 0;
        while (end < path.size() && !separator(path[end]))
            ++end;
        const std::string_view component = path.substr(0, end);
        if (!component.empty() && component != "." && component != ".." && !isPlainWindowsName(component))
            return false;
        path.remove_prefix(end < path.size() ? end + 1 : end);
    }
    return true;
}

bool isPlainFileName(std::string_view name)
{
#ifdef _WIN32
    return isPlainWindowsName(name);
#else
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos
           && name.find('\0') == std::string_view::npos;
#endif
}

} // namespace platform
