// platform/windows/recordFile.cpp
// Files of fixed-size records on Windows file handles: open, length, reads and writes at offsets, close.
#include "platform/hostLayer.h"
#include "platform/ioStatus.h"
#include "platform/paths.h"
#include "platform/windows/errorNumbers.h"
#include "platform/windows/wideText.h"

#include <cstdint>
#include <windows.h>

namespace platform {

namespace {

void storeLastError()
{
    DWORD error = ::GetLastError();
    ioStatus = dosErrorNumber(error, ErrorSubject::file);
}

HANDLE handleOf(std::intptr_t handle)
{
    return reinterpret_cast<HANDLE>(handle);
}

// Largest transfer of one ReadFile or WriteFile call.
constexpr std::size_t chunkLimit = 1u << 30;

// Opens the host file. Other programs may read, write and delete it meanwhile, as under DOS
// without sharing; a directory is refused by the system as "access denied", as DOS does.
void openHandle(RecordFile& file, const text::ScratchText& name, std::uint16_t recordSize, DWORD access,
                DWORD disposition)
{
    file.recordSize = recordSize;
    file.name = name;
    // Not inheritable (no security attributes): the archivers have no use for these handles.
    std::wstring path;
    HANDLE handle = widePath(hostPath(name.view()), path)
                        ? ::CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                        nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr)
                        : INVALID_HANDLE_VALUE;
    if (handle == INVALID_HANDLE_VALUE) {
        storeLastError();
        return;
    }
    file.handle = reinterpret_cast<std::intptr_t>(handle);
}

} // namespace

void hostOpenRecordFile(RecordFile& file, const text::ScratchText& name, std::uint16_t recordSize)
{
    DWORD access = openMode == openReadOnly ? GENERIC_READ
                   : openMode == 1          ? GENERIC_WRITE
                                            : GENERIC_READ | GENERIC_WRITE;
    openHandle(file, name, recordSize, access, OPEN_EXISTING);
}

void hostCreateRecordFile(RecordFile& file, const text::ScratchText& name, std::uint16_t recordSize)
{
    openHandle(file, name, recordSize, GENERIC_READ | GENERIC_WRITE, CREATE_ALWAYS);
}

bool hostFileLength(std::intptr_t handle, std::int64_t& length)
{
    LARGE_INTEGER size{};
    if (!::GetFileSizeEx(handleOf(handle), &size)) {
        storeLastError();
        return false;
    }
    length = size.QuadPart;
    return true;
}

namespace {

OVERLAPPED at(std::int64_t offset)
{
    OVERLAPPED position{};
    position.Offset = static_cast<DWORD>(static_cast<std::uint64_t>(offset) & 0xFFFFFFFF);
    position.OffsetHigh = static_cast<DWORD>(static_cast<std::uint64_t>(offset) >> 32);
    return position;
}

DWORD chunkOf(std::size_t wanted)
{
    return static_cast<DWORD>(wanted < chunkLimit ? wanted : chunkLimit);
}

} // namespace

// The file pointer moves with a read or write at an offset too on Windows; nothing here relies on it.
int hostReadSome(std::intptr_t handle, std::int64_t offset, char* buffer, std::size_t wanted, std::size_t& moved)
{
    OVERLAPPED position = at(offset);
    DWORD got = 0;
    moved = 0;
    if (!::ReadFile(handleOf(handle), buffer, chunkOf(wanted), &got, offset < 0 ? nullptr : &position)) {
        const DWORD error = ::GetLastError();
        // The end of what a pipe or the file holds.
        return error == ERROR_BROKEN_PIPE || error == ERROR_HANDLE_EOF ? 0 : static_cast<int>(error);
    }
    moved = got;
    return 0;
}

int hostWriteSome(std::intptr_t handle, std::int64_t offset, const char* buffer, std::size_t wanted, std::size_t& moved)
{
    OVERLAPPED position = at(offset);
    DWORD put = 0;
    moved = 0;
    if (!::WriteFile(handleOf(handle), buffer, chunkOf(wanted), &put, offset < 0 ? nullptr : &position))
        return static_cast<int>(::GetLastError());
    if (put == 0)
        return ERROR_DISK_FULL;
    moved = put;
    return 0;
}

bool hostFullDisk(int error)
{
    return isFullDisk(static_cast<DWORD>(error));
}

void storeFileError(int error)
{
    ioStatus = dosErrorNumber(static_cast<DWORD>(error), ErrorSubject::file);
}

bool reserveHandleSpace(std::intptr_t, std::int64_t, std::int64_t)
{
    // No space is set aside here, so record writes go straight to the disk, where a full disk
    // shows at the write itself, as it must.
    return false;
}

bool hostTruncateHandle(std::intptr_t handle, std::int64_t length)
{
    FILE_END_OF_FILE_INFO end{};
    end.EndOfFile.QuadPart = length;
    if (!::SetFileInformationByHandle(handleOf(handle), FileEndOfFileInfo, &end, sizeof end)) {
        storeLastError();
        return false;
    }
    return true;
}

std::int64_t fileSizeLimit()
{
    return INT64_MAX; // Windows has no per-process file-size limit
}

void hostCloseHandle(std::intptr_t handle)
{
    if (!::CloseHandle(handleOf(handle)))
        storeLastError();
}

} // namespace platform
