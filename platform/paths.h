// platform/paths.h
// DOS paths: mapping onto the host, full-path expansion and splitting.
#pragma once

#include "text/boundedText.h"

#include <string>
#include <string_view>

namespace platform {

// The host path for a DOS path: every "\" becomes "/" ("/" is accepted as well), a drive prefix
// is kept as ordinary characters, and each component is looked up as written; when no entry of
// that exact name exists, the first entry (in byte order) equal to it ignoring ASCII case is used.
// A component that matches nothing keeps its case, so a new file gets the name the program chose.
std::string hostPath(std::string_view dosPath);

// The host path with only the separators mapped. It is what hostPath gives for every path that
// exists exactly as written, so an operation on an existing entry may try it first and leave the
// case rule to a failure with "no such entry".
std::string exactHostPath(std::string_view dosPath);

// Absolute, "." and ".." resolved, in the DOS view: "\" separators, no drive, letters as typed.
// Whole, however long: a caller that keeps it in a text tests that it fits.
std::string expandFullPath(const text::ScratchText& name);

struct PathParts {
    text::ScratchText directory; // up to and including the last "\", "/" or ":"; may be empty
    text::ScratchText name;      // the rest up to its last "." (exclusive)
    text::ScratchText extension; // from that last "." on, the "." included; may be empty
};
PathParts splitPath(const text::ScratchText& path);

} // namespace platform
