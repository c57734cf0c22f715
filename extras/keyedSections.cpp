// extras/keyedSections.cpp
// HEADERS.DAT and VOTING.DAT: sections keyed "[hex]" by their message's header offset, moved along
// with the messages.
#include "extras/keyedSections.h"

#include "text/textUtilities.h"

namespace extras {

namespace {

using Phase = KeyedFile::Phase;

constexpr std::uint64_t headerBlockBytes = 128;
// Sixteen hexadecimal digits fill 64 bits exactly, so a key gathered within this bound cannot
// overflow.
constexpr std::size_t maxKeyDigits = 16;

// Takes the lowest four bits each round and puts their digit in front, so 0x1A80 gives "1a80". The
// test stands at the end so that zero still gives "0".
std::string lowerHex(std::uint64_t value)
{
    static constexpr char digits[] = "0123456789abcdef";
    std::string text;
    do {
        text.insert(text.begin(), digits[value & 0xF]);
        value >>= 4;
    } while (value != 0);
    return text;
}

// The bytes of a section that is left out go nowhere.
void emit(const KeyedFile& file, std::string& out, char c)
{
    if (!file.leftOut)
        out += c;
}

void emit(const KeyedFile& file, std::string& out, const std::string& text)
{
    if (!file.leftOut)
        out += text;
}

// Keys ascend, so the runs before a key are passed once for the whole file.
bool inDroppedRun(KeyedFile& file, std::uint64_t key)
{
    const std::uint64_t block = key / headerBlockBytes;
    // A run's end is exclusive: key 0x180 (384) is block 3, so the run [2, 3) is passed and adds 1
    // to droppedBefore, while [3, 5) stops the loop and holds the key.
    while (file.nextRun < file.dropped.size() && file.dropped[file.nextRun].end <= block) {
        file.droppedBefore += file.dropped[file.nextRun].end - file.dropped[file.nextRun].first;
        ++file.nextRun;
    }
    return file.nextRun < file.dropped.size() && file.dropped[file.nextRun].first <= block;
}

// The key's "]" has come: the key must be new, ascending and on the packet's messages.
void closeKey(KeyedFile& file, std::string& out)
{
    // The pending text starts with "[", so a size of 1 means "[]", a key line without digits.
    const bool digits = file.pending.size() > 1;
    if (!digits || file.key < headerBlockBytes || file.key >= file.limit || (file.anyKey && file.key <= file.lastKey)) {
        file.phase = Phase::failed;
        return;
    }
    // Noted before the section may be left out, so the ascending order is checked across dropped
    // sections too.
    file.anyKey = true;
    file.lastKey = file.key;
    file.pending.clear();
    file.phase = Phase::keyTail;
    // This call also brings droppedBefore up to this key, so it must come before the key is raised
    // below.
    file.leftOut = inDroppedRun(file, file.key);
    if (file.leftOut)
        return;
    // With one block dropped before it and a shift of 1280, key 640 becomes 640 - 128 + 1280 =
    // 1792, written as "[700]".
    const std::uint64_t raised = file.key - file.droppedBefore * headerBlockBytes + file.shift;
    if (file.keys != nullptr)
        file.keys->push_back(raised);
    out += '[';
    out += lowerHex(raised);
    out += ']';
}

void feedByte(KeyedFile& file, char c, std::string& out)
{
    switch (file.phase) {
    case Phase::lineStart:
        // The "[" is held back, since only the rest of the line tells whether it opens a new
        // section or belongs to the current one.
        if (c == '[') {
            file.pending.assign(1, c);
            file.key = 0;
            file.phase = Phase::keyDigits;
            return;
        }
        emit(file, out, c);
        if (c != '\n')
            file.phase = Phase::plain;
        return;
    case Phase::plain:
        emit(file, out, c);
        if (c == '\n')
            file.phase = Phase::lineStart;
        return;
    case Phase::keyDigits: {
        const int digit = text::hexDigitValue(c);
        // The size counts the "[" too, so the 16th digit is still taken at size 16; a 17th falls
        // through and the line can no longer be a key line.
        if (digit >= 0 && file.pending.size() <= maxKeyDigits) {
            file.pending += c;
            file.key = file.key * 16 + static_cast<std::uint64_t>(digit);
            return;
        }
        if (c == ']') {
            closeKey(file, out);
            return;
        }
        if (c == '\n') {
            file.phase = Phase::failed;
            return;
        }
        // No key line after all: the held text goes out unchanged, or is dropped with the section
        // it stands in, as leftOut has not changed.
        emit(file, out, file.pending);
        emit(file, out, c);
        file.pending.clear();
        file.phase = c == ':' ? Phase::plain : Phase::bracketText;
        return;
    }
    case Phase::bracketText:
        // A "]" or the line's end before any ":" makes it a key line that is not hexadecimal.
        if (c == ']' || c == '\n') {
            file.phase = Phase::failed;
            return;
        }
        emit(file, out, c);
        // Behind a ":" a later "]" is plain text, as in "[vote:1]".
        if (c == ':')
            file.phase = Phase::plain;
        return;
    case Phase::keyTail:
        if (c == ' ' || c == '\t' || c == '\r') {
            emit(file, out, c);
            return;
        }
        if (c == '\n') {
            emit(file, out, c);
            file.phase = Phase::lineStart;
            return;
        }
        file.phase = Phase::failed;
        return;
    case Phase::failed:
        return;
    }
}

} // namespace

KeyedFile startKeyedFile(std::uint64_t shift, std::uint64_t limit)
{
    KeyedFile file;
    file.shift = shift;
    file.limit = limit;
    return file;
}

void feedKeyedFile(KeyedFile& file, std::string_view chunk, std::string& out)
{
    for (char c : chunk) {
        // Failure is final: the rest of this chunk and all later ones are ignored.
        if (file.phase == Phase::failed)
            return;
        feedByte(file, c, out);
    }
}

bool endKeyedFile(const KeyedFile& file)
{
    // A fresh scan is in this phase too, so an empty file passes; a last line without its LF does
    // not.
    return file.phase == Phase::lineStart;
}

} // namespace extras

namespace extras {

namespace {

// In a sound file a line is a key line exactly when it begins with "[", hexadecimal digits and "]".
bool keyLineAt(std::string_view bytes, std::size_t at, std::uint64_t& key, std::size_t& restAt)
{
    // Reads without a bounds check, so the caller must pass a position inside the text.
    if (bytes[at] != '[')
        return false;
    std::size_t i = at + 1;
    std::uint64_t value = 0;
    while (i < bytes.size() && text::hexDigitValue(bytes[i]) >= 0) {
        value = value * 16 + static_cast<std::uint64_t>(text::hexDigitValue(bytes[i]));
        ++i;
    }
    if (i == at + 1 || i >= bytes.size() || bytes[i] != ']')
        return false;
    key = value;
    restAt = i + 1;
    return true;
}

} // namespace

// The preamble and the sections' rests are views into `bytes`, which must outlive them. On false
// neither output is touched.
bool cutKeyedFile(std::string_view bytes, std::uint64_t limit, std::string_view& preamble,
                  std::vector<KeyedSection>& sections)
{
    // This pass only checks soundness; its output is thrown away. The looser key line test below
    // relies on it.
    KeyedFile file = startKeyedFile(0, limit);
    std::string ignored;
    feedKeyedFile(file, bytes, ignored);
    if (!endKeyedFile(file))
        return false;
    sections.clear();
    // Stands when the file has no key line at all.
    preamble = bytes;
    std::size_t sectionStart = 0;
    for (std::size_t at = 0; at < bytes.size(); at = bytes.find('\n', at) + 1) {
        std::uint64_t key = 0;
        std::size_t restAt = 0;
        if (keyLineAt(bytes, at, key, restAt)) {
            // Each key line closes what came before it: the preamble at the first one, the
            // previous section at later ones.
            if (sections.empty())
                preamble = bytes.substr(0, at);
            else
                sections.back().rest = bytes.substr(sectionStart, at - sectionStart);
            sections.push_back(KeyedSection{key, {}});
            sectionStart = restAt;
        }
        // Without this stop, npos + 1 would wrap to 0 and start the loop over.
        if (bytes.find('\n', at) == std::string_view::npos)
            break;
    }
    if (!sections.empty())
        sections.back().rest = bytes.substr(sectionStart);
    return true;
}

std::string rekeyedSection(const KeyedSection& section, std::uint64_t key)
{
    // The rest begins right behind the old "]", so trailing blanks and the line end are kept as
    // they were.
    return "[" + lowerHex(key) + "]" + std::string(section.rest);
}

} // namespace extras
