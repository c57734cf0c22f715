// platform/paths.cpp
// Full paths put together from their components, and the split of a path into its parts.
#include "platform/paths.h"

#include "platform/hostLayer.h"

#include <string>
#include <vector>

namespace platform {

// Both inputs feed one component list, so a ".." in `path` can remove a component that came from
// `current`: "\A\B" with "..\C.TXT" gives "\A\C.TXT".
std::string joinFullPath(std::string_view current, std::string_view path)
{
    std::vector<std::string> components;
    auto addComponents = [&components](std::string_view from) {
        std::size_t position = 0;
        // At `position == from.size()` the component is empty and gets dropped; `end + 1` then
        // passes the size and ends the loop.
        while (position <= from.size()) {
            std::size_t end = position;
            while (end < from.size() && !isSeparator(from[end]))
                ++end;
            std::string_view component = from.substr(position, end - position);
            if (component == "..") {
                // A ".." at the root is ignored, so the result never climbs above "\".
                if (!components.empty())
                    components.pop_back();
            } else if (!component.empty() && component != ".") {
                components.emplace_back(component);
            }
            position = end + 1;
        }
    };

    // A leading separator makes `path` absolute, and `current` then plays no part.
    if (path.empty() || !isSeparator(path.front()))
        addComponents(current);
    addComponents(path);

    std::string full;
    for (const std::string& component : components)
        full += '\\' + component;
    // A name that ends in a separator names a directory to be joined with a file name; keep it.
    if (full.empty() || (!path.empty() && isSeparator(path.back())))
        full += '\\';
    return full;
}

std::string exactHostPath(std::string_view dosPath)
{
    std::string result(dosPath);
    for (char& c : result)
        if (isSeparator(c))
            c = hostSeparator;
    return result;
}

PathParts splitPath(const text::ScratchText& path)
{
    std::string_view whole = path.view();
    std::size_t nameStart = whole.find_last_of("\\/:");
    nameStart = nameStart == std::string_view::npos ? 0 : nameStart + 1;
    // The dot is sought after the last separator only, so "\D.X\FILE" has no extension; "A.B.TXT"
    // splits into "A.B" and ".TXT".
    std::string_view file = whole.substr(nameStart);
    std::size_t dot = file.rfind('.');
    // Without a dot the extension must start at the end: `substr` gives empty text there but would
    // throw for `npos`.
    if (dot == std::string_view::npos)
        dot = file.size();
    PathParts parts;
    parts.directory = text::ScratchText(whole.substr(0, nameStart));
    parts.name = text::ScratchText(file.substr(0, dot));
    parts.extension = text::ScratchText(file.substr(dot));
    return parts;
}

} // namespace platform
