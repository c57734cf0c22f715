// text/boundedText.cpp
// Joining, slicing and searching bounded texts.
#include "text/boundedText.h"

namespace text {

ScratchText operator+(const ScratchText& a, const ScratchText& b)
{
    ScratchText result = a;
    std::size_t room = scratchCapacity - result.length;
    // No length exceeds 255, so the room cannot fall below zero. For 200 and 200 characters it is
    // 55, and the sum stored as the new length stays within 8 bits.
    std::size_t taken = b.length < room ? b.length : room;
    for (std::size_t i = 0; i < taken; ++i)
        result.chars[result.length + i] = b.chars[i];
    result.length = static_cast<std::uint8_t>(result.length + taken);
    return result;
}

ScratchText fromBytes(const void* bytes, std::uint8_t n)
{
    ScratchText result;
    result.assign(static_cast<const char*>(bytes), n);
    return result;
}

ScratchText slice(const ScratchText& value, std::int16_t index, std::int16_t count)
{
    ScratchText result;
    // The count stays as given when the index is raised: index -5 with count 2 yields the first
    // two characters, not an empty text.
    if (index < 1)
        index = 1;
    if (count <= 0 || index > value.length)
        return result;
    // Widened so that index + count cannot overflow 16 bits.
    int available = value.length - index + 1;
    int taken = count < available ? count : available;
    result.assign(value.chars + (index - 1), static_cast<std::size_t>(taken));
    return result;
}

std::uint8_t positionOf(const ScratchText& needle, const ScratchText& value)
{
    // An empty needle has to be turned away here, because find would report offset 0 for it and
    // the result would be 1.
    if (needle.empty() || needle.length > value.length)
        return 0;
    std::size_t found = value.view().find(needle.view());
    if (found == std::string_view::npos)
        return 0;
    // The offset is at most 254, so the position counted from 1 fits 8 bits.
    return static_cast<std::uint8_t>(found + 1);
}

} // namespace text
