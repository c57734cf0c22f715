// archivers/pkunzip.cpp
// pkunzip.exe: extracts the entries that DOS file specs select from a zip archive into one directory.
#include "archivers/archiverSupport.h"
#include "archivers/extraction.h"
#include "platform/hostFiles.h"
#include "platform/interrupts.h"
#include "platform/parameters.h"

#include <exception>
#include <string>
#include <string_view>

namespace {

using archivers::reportFailure;

constexpr const char* programName = "pkunzip.exe";

void fail(const std::string& message)
{
    reportFailure(programName, message);
}

bool parseArguments(int argc, char** argv, archivers::ExtractionRequest& request)
{
    const std::string usage = "usage: pkunzip.exe [-o] archive [filespec ...] [targetdir/]";
    int next = 1;
    for (; next < argc && argv[next][0] == '-'; ++next) {
        const std::string_view option = argv[next];
        // DOS programs take their option letters in either case.
        if (option == "-o" || option == "-O") {
            request.overwrite = true;
        } else {
            fail("unknown option " + std::string(option) + "; " + usage);
            return false;
        }
    }
    if (next >= argc) {
        fail("no archive named; " + usage);
        return false;
    }
    request.archive = argv[next++];
    request.specs.assign(argv + next, argv + argc);
    if (!request.specs.empty() && !request.specs.back().empty()
        && archivers::isPathSeparator(request.specs.back().back())) {
        request.targetDir = request.specs.back();
        request.specs.pop_back();
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    platform::takeHostArguments(argc, argv);
    platform::settleTimeZone();
    try {
        // An interrupt waits until the temporary files are gone; then it ends the program as it
        // would have, so the parent sees how the child ended.
        platform::holdInterrupts();
        archivers::ExtractionRequest request;
        if (!parseArguments(argc, argv, request))
            return archivers::exitUsage;
        const int code = archivers::extractArchive(request);
        platform::endByInterrupt();
        return code;
    } catch (const std::exception& problem) {
        // Out of memory: say so rather than abort, and leave no temporary file behind.
        return archivers::failByException(programName, problem);
    }
}
