// platform/directories.cpp
// What every directory operation does around its system call: the held records written first, the case rule's names kept true.
#include "platform/directories.h"

#include "platform/hostLayer.h"
#include "platform/paths.h"
#include "platform/recordFile.h"

namespace platform {

void makeDirectory(const text::ScratchText& path)
{
    settleRecordFiles();
    forgetCaseIndex();
    hostMakeDirectory(hostPath(path.view()));
}

void removeDirectory(const text::ScratchText& path)
{
    settleRecordFiles();
    forgetCaseIndex();
    hostRemoveDirectory(hostPath(path.view()));
}

void deleteFile(const text::ScratchText& path)
{
    settleRecordFiles();
    const std::string host = hostPath(path.view());
    startOwnChange();
    hostDeleteFile(host);
    endOwnChange({});
}

void renameFile(const text::ScratchText& from, const text::ScratchText& to)
{
    settleRecordFiles();
    const std::string hostFrom = hostPath(from.view());
    const std::string hostTo = hostPath(to.view());
    startOwnChange();
    const int error = renameWithoutReplacing(hostFrom, hostTo);
    endOwnChange(error == 0 ? hostTo : std::string());
    if (error != 0)
        storeFileError(error);
}

} // namespace platform
