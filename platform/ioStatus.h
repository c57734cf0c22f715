// platform/ioStatus.h
// The one program-wide I/O status and the three ways a file operation is followed up.
#pragma once

#include <cstdint>

namespace platform {

// 0 when no error is pending. A file or directory operation that fails stores its DOS error
// number here, replacing any earlier one; one that succeeds leaves it unchanged. Directory
// searches and child programs have statuses of their own and do not touch it.
extern std::uint16_t ioStatus;

// DOS error numbers the platform reports (each host layer maps its own codes in one table).
constexpr std::uint16_t errorFileNotFound = 2;
constexpr std::uint16_t errorPathNotFound = 3;
constexpr std::uint16_t errorTooManyOpenFiles = 4;
constexpr std::uint16_t errorAccessDenied = 5;
constexpr std::uint16_t errorInvalidHandle = 6;
constexpr std::uint16_t errorNoMoreFiles = 18;
constexpr std::uint16_t errorShortRead = 100;
constexpr std::uint16_t errorShortWrite = 101;
constexpr std::uint16_t errorFileNotOpen = 103;
// A negative record position, which a host might not even see as an error.
constexpr std::uint16_t errorNegativeSeek = 131;
constexpr std::uint16_t errorOutOfMemory = 203;

// A stable name for the place of a checked operation, shown in the run-time error report as
// SSSS:OOOO. Every site is named in its layer's errorSites.h.
struct ErrorSite {
    std::uint16_t segment;
    std::uint16_t offset;
};

// Both of these first act on an interrupt the run keeps (platform/runCleanup.h).

// "Tested": reads the status and sets it to 0.
std::uint16_t takeIoStatus();

// "Checked": a non-zero status ends the program with the run-time error report for `site`,
// whether the operation just made or an earlier untested one failed.
void checkIoStatus(ErrorSite site);

} // namespace platform
