// archivers/otherArchives.cpp
// Archives of the formats besides zip (7z, tar, LHA, RAR, CAB) read one entry at a time, through libarchive.
#include "archivers/otherArchives.h"

#include "archivers/zipFormat.h"
#include "archivers/zipReader.h"

#include <algorithm>
#include <cstring>
#include <limits>

#ifdef ZORVAK_LIBARCHIVE
#include <archive.h>
#include <archive_entry.h>
#ifndef _WIN32
#include <locale.h>   // newlocale, uselocale: libarchive converts Unicode names to the locale's set
#endif
#endif

namespace archivers::other {

namespace {

bool startsWith(const unsigned char* head, std::size_t length, std::size_t at, const char* mark, std::size_t size)
{
    return length >= at + size && std::memcmp(head + at, mark, size) == 0;
}

} // namespace

const char* formatOf(const unsigned char* head, std::size_t length)
{
    const auto is = [&](std::size_t at, const char* mark, std::size_t size) {
        return startsWith(head, length, at, mark, size);
    };
    if (is(0, "7z\xBC\xAF\x27\x1C", 6))
        return "7z";
    if (is(0, "Rar!\x1A\x07\x01\x00", 8))
        return "RAR 5";
    if (is(0, "Rar!\x1A\x07\x00", 7))
        return "RAR";
    if (is(0, "MSCF\0\0\0\0", 8))
        return "CAB";
    if (is(0, "\x1F\x8B", 2))
        return "tar.gz";
    if (is(0, "BZh", 3))
        return "tar.bz2";
    if (is(0, "\xFD" "7zXZ\0", 6))
        return "tar.xz";
    // "ustar\0" of POSIX and "ustar  \0" of GNU tar.
    if (is(257, "ustar", 5))
        return "tar";
    // A level 0, 1 or 2 header: its method, as "-lh5-", follows its size and checksum bytes.
    if (length >= 7 && head[2] == '-' && head[3] == 'l' && (head[4] == 'h' || head[4] == 'z') && head[6] == '-')
        return "LHA";
    return nullptr;
}

#ifdef ZORVAK_LIBARCHIVE

namespace {

constexpr std::size_t readChunk = 65536;

// libarchive reads the file through these, so the platform layer is the only one to touch it.
la_ssize_t readSome(::archive* reader, void* context, const void** bytes)
{
    Archive& archive = *static_cast<Archive*>(context);
    std::size_t got = 0;
    const platform::HostError error =
        platform::readHostFileAt(archive.file, archive.position, archive.buffer.data(), archive.buffer.size(), got);
    if (error != 0) {
        archive.readProblem = "read error: " + platform::hostErrorText(error);
        archive_set_error(reader, EIO, "%s", archive.readProblem.c_str());
        return -1;
    }
    archive.position += got;
    *bytes = archive.buffer.data();
    return static_cast<la_ssize_t>(got);
}

la_int64_t skipSome(::archive*, void* context, la_int64_t request)
{
    Archive& archive = *static_cast<Archive*>(context);
    const std::uint64_t left = archive.fileSize - std::min(archive.position, archive.fileSize);
    const std::uint64_t skipped = std::min<std::uint64_t>(static_cast<std::uint64_t>(std::max<la_int64_t>(request, 0)), left);
    archive.position += skipped;
    return static_cast<la_int64_t>(skipped);
}

la_int64_t seekTo(::archive*, void* context, la_int64_t offset, int whence)
{
    Archive& archive = *static_cast<Archive*>(context);
    const la_int64_t base = whence == SEEK_SET   ? 0
                            : whence == SEEK_CUR ? static_cast<la_int64_t>(archive.position)
                                                 : static_cast<la_int64_t>(archive.fileSize);
    if (offset < -base || offset > std::numeric_limits<la_int64_t>::max() - base)
        return ARCHIVE_FATAL;
    archive.position = static_cast<std::uint64_t>(base + offset);
    return base + offset;
}

// libarchive's words for what went wrong, on one line.
std::string readerProblem(Archive& archive, const std::string& fallback)
{
    if (!archive.readProblem.empty())
        return archive.readProblem;
    const char* text = archive_error_string(archive.reader);
    std::string problem = text != nullptr && text[0] != '\0' ? text : fallback;
    std::replace_if(problem.begin(), problem.end(), [](char c) { return c == '\n' || c == '\r'; }, ' ');
    return problem;
}

// Only the one format, and the one filter, that the first bytes named: nothing else of
// libarchive is reached by a hostile file, and none of its other libraries is linked in.
void supportFormat(::archive* reader, const std::string& format)
{
    if (format == "7z") {
        archive_read_support_format_7zip(reader);
    } else if (format == "RAR 5") {
        archive_read_support_format_rar5(reader);
    } else if (format == "RAR") {
        archive_read_support_format_rar(reader);
    } else if (format == "CAB") {
        archive_read_support_format_cab(reader);
    } else if (format == "LHA") {
        archive_read_support_format_lha(reader);
    } else {
        archive_read_support_format_tar(reader);
        if (format == "tar.gz")
            archive_read_support_filter_gzip(reader);
        else if (format == "tar.bz2")
            archive_read_support_filter_bzip2(reader);
        else if (format == "tar.xz")
            archive_read_support_filter_xz(reader);
    }
}

EntryKind kindOf(::archive_entry* entry)
{
    if (archive_entry_hardlink(entry) != nullptr)
        return EntryKind::hardLink;
    switch (archive_entry_filetype(entry)) {
    case 0:   // a 7z entry stored without attributes, as from a packer's standard input
    case AE_IFREG:
        return EntryKind::file;
    case AE_IFDIR:
        return EntryKind::directory;
    case AE_IFLNK:
        return EntryKind::symbolicLink;
    case AE_IFCHR:
    case AE_IFBLK:
        return EntryKind::device;
    default:
        return EntryKind::other;
    }
}

void appendUtf8(std::string& text, std::uint32_t code)
{
    if (code < 0x80) {
        text.push_back(static_cast<char>(code));
    } else if (code < 0x800) {
        text.push_back(static_cast<char>(0xC0 | (code >> 6)));
        text.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else if (code < 0x10000) {
        text.push_back(static_cast<char>(0xE0 | (code >> 12)));
        text.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
        text.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else {
        text.push_back(static_cast<char>(0xF0 | (code >> 18)));
        text.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
        text.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
        text.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    }
}

// A wide name (UTF-16 on Windows, UTF-32 elsewhere) as UTF-8.
std::string utf8Of(const wchar_t* wide)
{
    std::string text;
    for (; *wide != 0; ++wide) {
        std::uint32_t code = static_cast<std::uint32_t>(*wide);
        if (sizeof(wchar_t) == 2 && code >= 0xD800 && code < 0xDC00 && wide[1] >= 0xDC00 && wide[1] < 0xE000) {
            code = 0x10000 + ((code - 0xD800) << 10) + (static_cast<std::uint32_t>(wide[1]) - 0xDC00);
            ++wide;
        }
        appendUtf8(text, code);
    }
    return text;
}

// The name as UTF-8. The formats that store Unicode (7z, RAR 5) give it as such: wide on
// Windows, where the narrow name would be the code page's, with "?" for what it lacks; through
// the UTF-8 locale elsewhere. The others' bytes are taken as UTF-8 when they read as such, else
// as code page 437, as the zip reader takes a name without its UTF-8 flag.
std::string nameOf(::archive_entry* entry, const std::string& format)
{
#ifdef _WIN32
    if (format == "7z" || format == "RAR 5") {
        if (const wchar_t* wide = archive_entry_pathname_w(entry))
            return utf8Of(wide);
    }
#else
    (void)format;
#endif
    const char* raw = archive_entry_pathname(entry);
    if (raw == nullptr) {
        // Not to be had in the locale's set: what the format gave, in another form.
        if (const char* utf8 = archive_entry_pathname_utf8(entry))
            return utf8;
        const wchar_t* wide = archive_entry_pathname_w(entry);
        return wide != nullptr ? utf8Of(wide) : "";
    }
    const std::string bytes = raw;
    if (zip::guessEncoding(bytes) != zip::NameEncoding::cp437)
        return bytes;
    return zip::cp437Text(bytes);
}

// libarchive hands a Unicode name over in the locale's character set; a UTF-8 one for this
// thread (the C locale's set is ASCII) keeps every name, and nothing else of the program reads
// the locale.
void useUtf8Names()
{
#ifndef _WIN32
    static const locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
    if (utf8 != static_cast<locale_t>(0))
        uselocale(utf8);
#endif
}

} // namespace

bool available()
{
    return true;
}

bool openArchive(const std::string& path, const char* format, Archive& archive, std::string& problem)
{
    closeArchive(archive);
    archive = Archive{};
    archive.format = format;
    if (const platform::HostError error = platform::openHostFileForReading(path, archive.file, archive.fileSize);
        error != 0) {
        problem = platform::hostErrorText(error);
        return false;
    }
    archive.buffer.resize(readChunk);
    archive.reader = archive_read_new();
    if (archive.reader == nullptr) {
        problem = "out of memory";
        closeArchive(archive);
        return false;
    }
    supportFormat(archive.reader, format);
    useUtf8Names();
    archive_read_set_callback_data(archive.reader, &archive);
    archive_read_set_read_callback(archive.reader, readSome);
    archive_read_set_skip_callback(archive.reader, skipSome);
    archive_read_set_seek_callback(archive.reader, seekTo);
    if (archive_read_open1(archive.reader) != ARCHIVE_OK) {
        problem = readerProblem(archive, "not a " + std::string(format) + " archive");
        closeArchive(archive);
        return false;
    }
    return true;
}

void closeArchive(Archive& archive)
{
    if (archive.reader != nullptr)
        archive_read_free(archive.reader);
    archive.reader = nullptr;
    if (archive.file.handle >= 0)
        platform::closeHostFile(archive.file);
}

bool nextEntry(Archive& archive, Entry& entry, std::string& problem)
{
    problem.clear();
    if (archive.broken) {
        problem = "it cannot be read past an entry whose data is damaged";
        return false;
    }
    ::archive_entry* header = nullptr;
    const int result = archive_read_next_header(archive.reader, &header);
    if (result == ARCHIVE_EOF)
        return false;
    // A warning (an unknown header field, a name in another character set) leaves the entry readable.
    if (result != ARCHIVE_OK && result != ARCHIVE_WARN) {
        problem = readerProblem(archive, "damaged");
        return false;
    }
    entry.name = nameOf(header, archive.format);
    entry.kind = kindOf(header);
    entry.sizeStated = archive_entry_size_is_set(header) != 0 && archive_entry_size(header) >= 0;
    entry.size = entry.sizeStated ? static_cast<std::uint64_t>(archive_entry_size(header)) : 0;
    archive.limit = entry.sizeStated ? entry.size : largestEntry;
    archive.produced = 0;
    archive.sizeStated = entry.sizeStated;
    return true;
}

bool readEntryData(Archive& archive, const Entry& entry, void* bytes, std::size_t capacity, std::size_t& got,
                   std::string& problem)
{
    got = 0;
    const std::uint64_t allowed = archive.limit - std::min(archive.produced, archive.limit);
    const std::size_t wanted = allowed < capacity ? static_cast<std::size_t>(allowed) + 1 : capacity;
    const la_ssize_t result = archive_read_data(archive.reader, bytes, wanted);
    if (result < 0) {
        archive.broken = true;
        problem = readerProblem(archive, "its data is damaged");
        return false;
    }
    got = static_cast<std::size_t>(result);
    archive.produced += got;
    if (archive.produced > archive.limit) {
        problem = archive.sizeStated ? "its data is longer than its size" : "it is larger than 2 GiB";
        return false;
    }
    if (got == 0 && entry.sizeStated && archive.produced != entry.size) {
        problem = "its data is shorter than its size";
        return false;
    }
    return true;
}

#else

// Built without libarchive: the formats are still told apart, so their archives get a clear word.
bool available()
{
    return false;
}

bool openArchive(const std::string&, const char* format, Archive&, std::string& problem)
{
    problem = "a " + std::string(format) + " archive, and this build of pkunzip.exe reads zip archives only";
    return false;
}

void closeArchive(Archive&) {}

bool nextEntry(Archive&, Entry&, std::string& problem)
{
    problem.clear();
    return false;
}

bool readEntryData(Archive&, const Entry&, void*, std::size_t, std::size_t& got, std::string& problem)
{
    got = 0;
    problem = "not read by this build";
    return false;
}

#endif

} // namespace archivers::other
