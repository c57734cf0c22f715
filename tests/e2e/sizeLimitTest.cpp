// tests/e2e/sizeLimitTest.cpp
// A whole run whose merged MESSAGES.DAT would pass what index records can address.
#include "tests/e2e/checks.h"
#include "tests/e2e/harness.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <fstream>

namespace e2e {
namespace {

constexpr std::uint64_t blockSize = 128;

void putLittle(std::string& bytes, std::size_t at, std::uint32_t value, int width)
{
    for (int i = 0; i < width; ++i)
        bytes[at + static_cast<std::size_t>(i)] = static_cast<char>(value >> (8 * i));
}

// A message header of the given block count; its conference 1, everything else blanks.
std::string header(std::uint32_t blocks)
{
    std::string bytes(blockSize, ' ');
    const std::string count = std::to_string(blocks);
    bytes.replace(116, count.size(), count);
    bytes[123] = 1;
    bytes[124] = 0;
    return bytes;
}

// A packet whose MESSAGES.DAT, stored, holds the first block and messages of 32,767 blocks (the
// most a header counts) up to `counted` blocks, their text blocks zeros. The archive is a sparse
// file: only the headers and the zip records take disk space, but the archiver reads and writes
// every byte. CRC-32 over the zeros by zlib's combination, not by reading them.
void sparsePacket(const fs::path& path, std::uint32_t counted)
{
    const std::string name = "MESSAGES.DAT";
    const std::uint64_t size = (std::uint64_t{counted} + 1) * blockSize;
    std::string local(30, '\0');
    putLittle(local, 0, 0x04034b50, 4);
    putLittle(local, 4, 10, 2);
    putLittle(local, 26, static_cast<std::uint32_t>(name.size()), 2);
    local += name;

    std::fstream file(path, std::ios::out | std::ios::binary | std::ios::trunc);
    file.write(local.data(), static_cast<std::streamsize>(local.size()));
    const std::string first = std::string("Produced by a test") + std::string(blockSize - 18, ' ');
    file.write(first.data(), static_cast<std::streamsize>(blockSize));
    uLong crc = crc32(0, reinterpret_cast<const Bytef*>(first.data()), static_cast<uInt>(blockSize));
    std::uint64_t at = blockSize;
    std::uint32_t left = counted;
    std::map<std::uint32_t, uLong> zerosCrc;
    while (left > 0) {
        const std::uint32_t blocks = std::min<std::uint32_t>(left, 32767);
        const std::string head = header(blocks);
        file.seekp(static_cast<std::streamoff>(local.size() + at));
        file.write(head.data(), static_cast<std::streamsize>(blockSize));
        crc = crc32(crc, reinterpret_cast<const Bytef*>(head.data()), static_cast<uInt>(blockSize));
        const std::uint64_t zeros = (blocks - 1) * blockSize;
        if (!zerosCrc.count(blocks)) {
            const std::string none(zeros, '\0');
            zerosCrc[blocks] = crc32(0, reinterpret_cast<const Bytef*>(none.data()), static_cast<uInt>(zeros));
        }
        crc = crc32_combine(crc, zerosCrc[blocks], static_cast<z_off_t>(zeros));
        at += blocks * blockSize;
        left -= blocks;
    }
    ASSERT_EQ(at, size);

    std::string central(46, '\0');
    putLittle(central, 0, 0x02014b50, 4);
    putLittle(central, 4, 20, 2);
    putLittle(central, 6, 10, 2);
    putLittle(central, 16, static_cast<std::uint32_t>(crc), 4);
    putLittle(central, 20, static_cast<std::uint32_t>(size), 4);
    putLittle(central, 24, static_cast<std::uint32_t>(size), 4);
    putLittle(central, 28, static_cast<std::uint32_t>(name.size()), 2);
    central += name;
    std::string end(22, '\0');
    putLittle(end, 0, 0x06054b50, 4);
    putLittle(end, 8, 1, 2);
    putLittle(end, 10, 1, 2);
    putLittle(end, 12, static_cast<std::uint32_t>(central.size()), 4);
    putLittle(end, 16, static_cast<std::uint32_t>(local.size() + size), 4);
    for (std::size_t field : {14u, 18u, 22u})
        putLittle(local, field, field == 14 ? static_cast<std::uint32_t>(crc) : static_cast<std::uint32_t>(size), 4);
    file.seekp(0);
    file.write(local.data(), static_cast<std::streamsize>(local.size()));
    file.seekp(static_cast<std::streamoff>(local.size() + size));
    file.write(central.data(), static_cast<std::streamsize>(central.size()));
    file.write(end.data(), static_cast<std::streamsize>(end.size()));
    ASSERT_TRUE(file.good());
}

// An index record holds a block number in 24 significant bits: a merge whose MESSAGES.DAT would
// pass 16,777,216 blocks (2 GiB) stops at the packet that takes it there, before appending it.
// A real run: the first packet extracts to 2 GiB less ten blocks, the second brings eleven.
TEST(SizeLimitRunTest, MergeThatWouldPassTwoGibibytesStopsAtThePacketThatPassesIt)
{
    Scratch scratch;
    sparsePacket(scratch / "HUGE.QWK", 16777216 - 1 - 10);
    makePacket(scratch / "B.QWK", {"--messages", "1", "--blocks", "11", "--seed", "1"});
    const std::string b = readFile(scratch / "B.QWK");
    const auto hugeSize = fs::file_size(scratch / "HUGE.QWK");

    const RunResult result = runZorvak({"NEW", "HUGE.QWK", "B.QWK"}, scratch.root);

    EXPECT_EQ(consoleOf(result),
              (Console{banner, fatalLine("Error concatenating file B.QWK.")
                                   + "B.QWK: the merged messages would pass 2 GiB, which index files cannot address."
                                   + eol}))
        << result.err;
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_FALSE(fs::exists(scratch / "NEW.qwk"));
    EXPECT_TRUE(readFile(scratch / "B.QWK") == b);
    EXPECT_EQ(fs::file_size(scratch / "HUGE.QWK"), hugeSize);
    // Nothing of B was appended.
    if (fs::exists(scratch / newDir / "MESSAGES.DAT")) {
        EXPECT_EQ(fs::file_size(scratch / newDir / "MESSAGES.DAT"), (16777216 - 10) * blockSize);
    }
}

} // namespace
} // namespace e2e
