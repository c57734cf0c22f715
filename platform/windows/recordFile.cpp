// platform/windows/recordFile.cpp
// Files of fixed-size records on Windows file handles: open, size, position, reads, writes, close.
#include "platform/hostLayer.h"
#include "platform/ioStatus.h"
#include "platform/paths.h"
#include "platform/windows/errorNumbers.h"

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
    if (file.handle >= 0)
        hostCloseRecordFile(file);
    file.recordSize = recordSize;
    file.name = name;
    // Not inheritable (no security attributes): the archivers have no use for these handles.
    HANDLE handle = ::CreateFileA(hostPath(name.view()).c_str(), access,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, disposition,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        storeLastError();
        return;
    }
    file.handle = reinterpret_cast<std::intptr_t>(handle);
}

bool filePosition(RecordFile& file, LONGLONG& position, LONGLONG& size)
{
    LARGE_INTEGER zero{};
    LARGE_INTEGER here{};
    LARGE_INTEGER length{};
    if (!::SetFilePointerEx(handleOf(file.handle), zero, &here, FILE_CURRENT)
        || !::GetFileSizeEx(handleOf(file.handle), &length)) {
        storeLastError();
        return false;
    }
    position = here.QuadPart;
    size = length.QuadPart;
    return true;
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

std::int32_t hostRecordFileSize(RecordFile& file)
{
    if (!recordFileOpen(file))
        return 0;
    LARGE_INTEGER length{};
    if (!::GetFileSizeEx(handleOf(file.handle), &length)) {
        storeLastError();
        return 0;
    }
    return static_cast<std::int32_t>(length.QuadPart / recordBytes(file));
}

void hostSeekRecord(RecordFile& file, std::int32_t record)
{
    if (!recordFileOpen(file))
        return;
    if (record < 0) {
        ioStatus = errorNegativeSeek;
        return;
    }
    LARGE_INTEGER offset{};
    offset.QuadPart = static_cast<LONGLONG>(record) * static_cast<LONGLONG>(recordBytes(file));
    if (!::SetFilePointerEx(handleOf(file.handle), offset, nullptr, FILE_BEGIN))
        storeLastError();
}

std::size_t readHandle(std::intptr_t handle, char* buffer, std::size_t wanted, bool& failed)
{
    std::size_t done = 0;
    while (done < wanted) {
        std::size_t chunk = wanted - done < chunkLimit ? wanted - done : chunkLimit;
        DWORD got = 0;
        if (!::ReadFile(handleOf(handle), buffer + done, static_cast<DWORD>(chunk), &got, nullptr)) {
            DWORD error = ::GetLastError();
            if (error == ERROR_BROKEN_PIPE || error == ERROR_HANDLE_EOF)
                break; // the end of what a pipe or the file holds
            ioStatus = dosErrorNumber(error, ErrorSubject::file);
            failed = true;
            break;
        }
        if (got == 0)
            break;
        done += got;
    }
    return done;
}

std::size_t writeHandle(std::intptr_t handle, const char* buffer, std::size_t wanted, bool& failed)
{
    std::size_t done = 0;
    while (done < wanted) {
        std::size_t chunk = wanted - done < chunkLimit ? wanted - done : chunkLimit;
        DWORD put = 0;
        if (!::WriteFile(handleOf(handle), buffer + done, static_cast<DWORD>(chunk), &put, nullptr)) {
            DWORD error = ::GetLastError();
            if (!isFullDisk(error)) {
                ioStatus = dosErrorNumber(error, ErrorSubject::file);
                failed = true;
            }
            break;
        }
        if (put == 0)
            break;
        done += put;
    }
    return done;
}

void hostTruncateRecordFile(RecordFile& file, std::int32_t records)
{
    if (!recordFileOpen(file))
        return;
    if (records < 0) {
        ioStatus = errorNegativeSeek;
        return;
    }
    // SetEndOfFile cuts at the file pointer; the pointer stays where it was, as ftruncate leaves it.
    LONGLONG position = 0;
    LONGLONG size = 0;
    if (!filePosition(file, position, size))
        return;
    LARGE_INTEGER length{};
    length.QuadPart = static_cast<LONGLONG>(records) * static_cast<LONGLONG>(recordBytes(file));
    if (size <= length.QuadPart)
        return;
    LARGE_INTEGER back{};
    back.QuadPart = position;
    if (!::SetFilePointerEx(handleOf(file.handle), length, nullptr, FILE_BEGIN) || !::SetEndOfFile(handleOf(file.handle)))
        storeLastError();
    ::SetFilePointerEx(handleOf(file.handle), back, nullptr, FILE_BEGIN);
}

bool hostEndOfFile(RecordFile& file)
{
    if (!recordFileOpen(file))
        return false;
    LONGLONG position = 0;
    LONGLONG size = 0;
    if (!filePosition(file, position, size))
        return false;
    return position >= size;
}

void hostCloseRecordFile(RecordFile& file)
{
    if (!recordFileOpen(file))
        return;
    if (!::CloseHandle(handleOf(file.handle)))
        storeLastError();
    file.handle = -1;
}

} // namespace platform
