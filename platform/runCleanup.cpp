// platform/runCleanup.cpp
// The directories a run made and the file it set aside, taken back when it fails.
#include "platform/runCleanup.h"

#include "platform/console.h"
#include "platform/entryChecks.h"
#include "platform/hostLayer.h"
#include "platform/paths.h"

#include <filesystem>
#include <new>
#include <string>
#include <system_error>
#include <vector>

namespace platform {

namespace {

namespace fs = std::filesystem;

// A file to put back: whatever `name` reaches is deleted, and `setAside` (when not empty) is
// renamed back to it. Host paths.
struct PutBack {
    std::string setAside;
    std::string name;
};

struct TakenBack {
    std::vector<std::string> directories;   // host paths, in the order made
    std::vector<PutBack> putBacks;          // in the order registered
};

// Host paths are UTF-8 on every host; a path built from them as such reaches the wide calls on Windows.
fs::path fsPath(const std::string& host)
{
    return fs::path(std::u8string(reinterpret_cast<const char8_t*>(host.data()), host.size()));
}

// Made on first use, not by a global constructor.
TakenBack& takenBack()
{
    static TakenBack state;
    return state;
}

} // namespace

bool makeRunDirectory(const text::ScratchText& path, std::string& reason)
{
    settleRecordFiles();
    forgetCaseIndex();
    const std::string host = hostPath(path.view());
    std::error_code error;
    // Registered before it exists, so that no moment has it made and unknown to takeBackRun; a
    // directory that turns out to be there already is taken out again before anything removes it.
    takenBack().directories.push_back(host);
    if (fs::create_directory(fsPath(host), error))
        return true;
    takenBack().directories.pop_back();
    if (!error || error == std::errc::file_exists)
        reason = "it is already there (a run that was stopped left it, or one is still going)";
    else
        reason = error.message();
    // FormatMessage ends its text with a full stop and a line end; the message adds its own.
    while (!reason.empty()
           && (reason.back() == '.' || reason.back() == '\r' || reason.back() == '\n' || reason.back() == ' '))
        reason.pop_back();
    return false;
}

void forgetRunDirectory(const text::ScratchText& path)
{
    std::vector<std::string>& directories = takenBack().directories;
    const std::string host = hostPath(path.view());
    std::erase(directories, host);
}

void putBackOnFailure(const text::ScratchText& setAside, const text::ScratchText& name)
{
    takenBack().putBacks.push_back({setAside.empty() ? std::string() : hostPath(setAside.view()), hostPath(name.view())});
}

void keepReplacement()
{
    takenBack().putBacks.clear();
}

void takeBackRun()
{
    // Files first: a record file open in a work directory could not be removed on every host.
    closeEveryRecordFile();
    forgetCaseIndex();
    TakenBack state;
    std::swap(state, takenBack());
    // Each step on its own: memory the host refuses (the end that follows may be for that very
    // reason) costs that step, not the others.
    std::error_code error;
    for (auto putBack = state.putBacks.rbegin(); putBack != state.putBacks.rend(); ++putBack) {
        try {
            // What the compressor left under the name, if anything, gives way to the packet it replaced.
            fs::remove(fsPath(putBack->name), error);
        } catch (const std::bad_alloc&) {
        }
        if (!putBack->setAside.empty())
            renameWithoutReplacing(putBack->setAside, putBack->name);
    }
    // The newest first: one may lie inside another. Reading a directory takes memory that
    // removing an empty one does not, so a refusal is met by the plain removal.
    for (auto directory = state.directories.rbegin(); directory != state.directories.rend(); ++directory) {
        try {
            error.clear();
            fs::remove_all(fsPath(*directory), error);
        } catch (const std::bad_alloc&) {
            error = std::make_error_code(std::errc::not_enough_memory);
        }
        if (error) {
            try {
                fs::remove(fsPath(*directory), error);
            } catch (const std::bad_alloc&) {
            }
        }
    }
    // Last: until everything is back, another run must not begin on the same packet.
    releaseNewFileLock();
}

void failProgram(std::uint8_t code)
{
    takeBackRun();
    exitProgram(code);
}

} // namespace platform
