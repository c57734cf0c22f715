// fuzz/fuzzSupport.h
// What the fuzz targets share: a scratch directory of their own, files, and failing loudly.
#pragma once

#include "tests/referenceNumber.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include <fcntl.h>
#include <sanitizer/common_interface_defs.h> // __sanitizer_report_error_summary
#include <unistd.h>

namespace fuzz {

namespace fs = std::filesystem;

// A broken invariant is a finding: libFuzzer saves the input when the target aborts. The
// summary line goes where sanitizer reports go, which libFuzzer keeps open when it closes the
// target's standard error (-close_fd_mask).
inline void require(bool holds, const char* what)
{
    if (!holds) {
        const std::string summary = std::string("fuzz invariant broken: ") + what;
        std::fprintf(stderr, "%s\n", summary.c_str());
        __sanitizer_report_error_summary(summary.c_str());
        std::abort();
    }
}

inline fs::path scratchRoot;

inline void removeScratch()
{
    std::error_code error;
    if (!scratchRoot.empty())
        fs::remove_all(scratchRoot, error);
}

// A fresh directory under the system's temporary directory, removed when the process ends
// normally. Short, so that DOS paths under it stay within 67 characters.
inline const fs::path& makeScratch()
{
    std::string pattern = (fs::temp_directory_path() / "zfz-XXXXXX").string();
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    require(::mkdtemp(name.data()) != nullptr, "cannot make a scratch directory");
    scratchRoot = name.data();
    std::atexit(removeScratch);
    return scratchRoot;
}

// Turns libFuzzer's relative paths (inputs, corpus directories, where findings go) into absolute
// ones, for a target that changes its current directory. libFuzzer reads its arguments only
// after LLVMFuzzerInitialize, which may replace them.
inline void makePathArgumentsAbsolute(int* argc, char*** argv)
{
    static std::vector<std::string> texts;
    static std::vector<char*> pointers;
    const std::string_view pathFlags[] = {"-artifact_prefix=", "-exact_artifact_path=", "-dict="};
    texts.assign(*argv, *argv + *argc);
    for (std::size_t i = 1; i < texts.size(); ++i) {
        std::string& text = texts[i];
        if (!text.empty() && text[0] != '-') {
            text = fs::absolute(text).string();
            continue;
        }
        for (std::string_view flag : pathFlags) {
            if (text.size() > flag.size() && text.compare(0, flag.size(), flag) == 0)
                text = std::string(flag) + fs::absolute(text.substr(flag.size())).string();
        }
    }
    pointers.clear();
    for (std::string& text : texts)
        pointers.push_back(text.data());
    pointers.push_back(nullptr);
    *argv = pointers.data();
}

// The program's console lines would drown libFuzzer's own output.
inline void silenceStandardOutput()
{
    const int null = ::open("/dev/null", O_WRONLY);
    if (null >= 0) {
        ::dup2(null, STDOUT_FILENO);
        ::close(null);
    }
}

inline void writeFile(const fs::path& path, const void* bytes, std::size_t size)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(static_cast<const char*>(bytes), static_cast<std::streamsize>(size));
    require(out.good(), "cannot write a scratch file");
}

inline std::string readFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Removes everything inside the directory, keeping the directory.
inline void emptyDirectory(const fs::path& dir)
{
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(dir, error))
        fs::remove_all(entry.path(), error);
}

inline void makeExecutable(const fs::path& path)
{
    writeFile(path, "", 0);
    fs::permissions(path, fs::perms::owner_all);
}

} // namespace fuzz
