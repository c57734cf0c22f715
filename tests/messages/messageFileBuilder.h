// tests/messages/messageFileBuilder.h
// Message files made in a scratch directory from header and text blocks, and run-time error checks.
#pragma once

#include "messages/messageFile.h"
#include "platform/ioStatus.h"
#include "platform/memoryPool.h"
#include "platform/recordFile.h"
#include "tests/portable.h"
#include "tests/scratchDirectory.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <string_view>

// One header block. The bytes around the fields are not blanks, so a field read one byte off
// shows. A count field shorter than 6 characters is filled with blanks on the right.
inline std::string headerBlock(std::string_view count, unsigned char conferenceLow = 0,
                               unsigned char conferenceHigh = ' ', std::string_view recipient = "ALL")
{
    std::string block(messages::blockSize, '#');
    std::string field(count.substr(0, 6));
    field.resize(6, ' ');
    block.replace(116, 6, field);
    std::string name(recipient.substr(0, 25));
    name.resize(25, ' ');
    block.replace(21, 25, name);
    block[123] = static_cast<char>(conferenceLow);
    block[124] = static_cast<char>(conferenceHigh);
    return block;
}

// A text block whose bytes would read as a valid header with a count of 1, should the walk
// ever take it for one.
inline std::string textBlock()
{
    return headerBlock("1", 9, ' ', "TEXT");
}

// The packet header; nothing reads it.
inline std::string packetHeader()
{
    return std::string(messages::blockSize, 'P');
}

// The shared scratch directory, with the platform's open mode and pool as at the start.
class ScratchFileTest : public ScratchDirectory {
protected:
    void SetUp() override
    {
        ScratchDirectory::SetUp();
        platform::openMode = platform::openReadWrite;
        platform::poolReset();
    }

    // As the program names it; the platform takes "/" for "\\".
    static text::ScratchText named(const std::string& path) { return text::ScratchText(std::string_view(path)); }

    // Writes the bytes as the named file and opens it as a message file.
    void openMessageFile(messages::MessageFile& file, const std::string& name, const std::string& bytes) const
    {
        writeFile(name, bytes);
        platform::openRecordFile(file, named(at(name)), messages::blockSize);
        ASSERT_EQ(platform::takeIoStatus(), 0);
    }

    // Runs the body in a death test with standard output going to a file; hands back what it
    // wrote and sets `code` to its exit code.
    std::string runToProgramEnd(const std::function<void()>& body, int& code)
    {
        const std::string output = portable::deathTestOutput(root);
        code = -1;
        EXPECT_EXIT(
            {
                portable::sendConsoleTo(output);
                body();
            },
            [&code](int status) {
                code = portable::exitCodeOf(status);
                return code >= 0;
            },
            "");
        std::ifstream in(output, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    // Checks that the body wrote `before` and the run-time error report of `number` at `site`,
    // and ended with the number as exit code.
    void expectRuntimeError(const std::function<void()>& body, std::uint16_t number, const std::string& site,
                            const std::string& before = "")
    {
        int code = 0;
        const std::string output = runToProgramEnd(body, code);
        EXPECT_EQ(code, number);
        EXPECT_EQ(output, before + runtimeErrorReport(number, site));
    }

    static std::string runtimeErrorReport(std::uint16_t number, const std::string& site)
    {
        char digits[4];
        std::snprintf(digits, sizeof digits, "%03u", static_cast<unsigned>(number) % 1000);
        return "Runtime error " + std::string(digits) + " at " + site + "." + portable::consoleLineEnd;
    }
};
