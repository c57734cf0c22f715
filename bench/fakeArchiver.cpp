// bench/fakeArchiver.cpp
// Stand-ins for pkunzip.exe and pkzip.exe that only move files, so a timed run shows Zorvak's own work.
//
// A benchmark tool, not program code: it calls the operating system directly. It takes the part
// of the archivers' command lines that Zorvak uses and does the least file work that leaves the
// same files behind, with no compression at all:
//
//   pkunzip.exe [-o] ARCHIVE NAME ... TARGETDIR/   copies ARCHIVE.x/NAME (found ignoring case,
//                                                  written under that stored name) into TARGETDIR
//   pkzip.exe [-m] ARCHIVE DIR/*.*                 moves every file of DIR into the folder ARCHIVE.d
//
// The program takes its part from the name it is run under (a link named after the archiver).
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

int failure(const std::string& message)
{
    std::fprintf(stderr, "fake archiver: %s\n", message.c_str());
    return 1;
}

bool sameIgnoringCase(const std::string& a, const std::string& b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const char x = a[i] >= 'A' && a[i] <= 'Z' ? static_cast<char>(a[i] - 'A' + 'a') : a[i];
        const char y = b[i] >= 'A' && b[i] <= 'Z' ? static_cast<char>(b[i] - 'A' + 'a') : b[i];
        if (x != y)
            return false;
    }
    return true;
}

std::vector<std::string> listFiles(const std::string& directory)
{
    std::vector<std::string> names;
    DIR* stream = ::opendir(directory.c_str());
    if (stream == nullptr)
        return names;
    while (dirent* entry = ::readdir(stream)) {
        const std::string name = entry->d_name;
        struct stat status;
        if (::stat((directory + "/" + name).c_str(), &status) == 0 && S_ISREG(status.st_mode))
            names.push_back(name);
    }
    ::closedir(stream);
    return names;
}

bool copyFile(const std::string& from, const std::string& to)
{
    const int source = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (source < 0)
        return false;
    const int target = ::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (target < 0) {
        ::close(source);
        return false;
    }
    bool ok = true;
    // In the kernel where it can be: the copy is the fake's only cost, and it is not Zorvak's.
    for (;;) {
        const ssize_t moved = ::copy_file_range(source, nullptr, target, nullptr, 1 << 30, 0);
        if (moved > 0)
            continue;
        if (moved == 0)
            break;
        if (errno == EINTR)
            continue;
        // A file system without it: the ordinary way.
        if (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP) {
            static char buffer[1 << 16];
            ssize_t got = 0;
            while (ok && (got = ::read(source, buffer, sizeof buffer)) > 0)
                ok = ::write(target, buffer, static_cast<std::size_t>(got)) == got;
            ok = ok && got == 0;
        } else {
            ok = false;
        }
        break;
    }
    ::close(source);
    return ::close(target) == 0 && ok;
}

int extract(const std::vector<std::string>& words)
{
    if (words.size() < 3 || words.back().back() != '/')
        return failure("usage: pkunzip.exe [-o] archive name ... targetdir/");
    const std::string store = words[0] + ".x";
    const std::vector<std::string> stored = listFiles(store);
    for (std::size_t i = 1; i + 1 < words.size(); ++i) {
        bool found = false;
        for (const std::string& name : stored) {
            if (!sameIgnoringCase(name, words[i]))
                continue;
            if (!copyFile(store + "/" + name, words.back() + name))
                return failure("cannot copy " + store + "/" + name + " to " + words.back() + ": "
                               + std::strerror(errno));
            found = true;
        }
        if (!found)
            return failure("no " + words[i] + " in " + store);
    }
    return 0;
}

int pack(const std::vector<std::string>& words)
{
    if (words.size() < 2)
        return failure("usage: pkzip.exe [-m] archive dir/*.*");
    const std::string store = words[0] + ".d";
    if (::mkdir(store.c_str(), 0777) != 0 && errno != EEXIST)
        return failure("cannot make " + store + ": " + std::strerror(errno));
    for (std::size_t i = 1; i < words.size(); ++i) {
        const std::size_t cut = words[i].find_last_of('/');
        const std::string directory = cut == std::string::npos ? "." : words[i].substr(0, cut);
        for (const std::string& name : listFiles(directory))
            if (::rename((directory + "/" + name).c_str(), (store + "/" + name).c_str()) != 0)
                return failure("cannot move " + directory + "/" + name + ": " + std::strerror(errno));
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    std::string self = argv[0];
    const std::size_t slash = self.find_last_of('/');
    if (slash != std::string::npos)
        self.erase(0, slash + 1);
    std::vector<std::string> words;
    for (int i = 1; i < argc; ++i)
        if (argv[i][0] != '-' || !words.empty())
            words.emplace_back(argv[i]);
    if (sameIgnoringCase(self, "pkunzip.exe"))
        return extract(words);
    if (sameIgnoringCase(self, "pkzip.exe"))
        return pack(words);
    return failure("run me as pkunzip.exe or pkzip.exe, not " + self);
}
