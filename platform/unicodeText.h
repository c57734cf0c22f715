// platform/unicodeText.h
// Texts are UTF-8 bytes inside the program; a host with UTF-16 calls converts at its boundary.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

// The length of the UTF-8 sequence that begins `bytes`, or 0 when none does (a stray, overlong
// or cut sequence, a zero byte, a code point past U+10FFFF). A surrogate's three bytes count as
// a sequence, as a name on Windows may hold one that has no partner, and it must come through.
std::size_t utf8SequenceLength(std::string_view bytes);

// The UTF-16 of the UTF-8 text; false (`units` then incomplete) when the bytes are not UTF-8,
// or when they spell a surrogate pair as two sequences (its four-byte form is the only one).
bool utf16Of(std::string_view bytes, std::u16string& units);

// The UTF-8 of the UTF-16 text; a surrogate without its partner gets its own three bytes, so
// utf16Of gives back exactly these units.
std::string utf8Of(std::u16string_view units);

} // namespace platform
