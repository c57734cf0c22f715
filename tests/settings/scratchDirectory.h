// tests/settings/scratchDirectory.h
// A scratch directory as the current directory, with PATH and ZORVAK saved and put back.
#pragma once

#include "tests/portable.h"
#include "tests/scratchDirectory.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>

// The shared scratch directory, with PATH and ZORVAK saved and put back.
class ScratchDirectoryTest : public ScratchDirectory {
protected:
    void SetUp() override
    {
        ScratchDirectory::SetUp();
        savedPath = variable("PATH");
        savedZorvak = variable("ZORVAK");
        portable::unsetVariable("ZORVAK");
        portable::setVariable("PATH", root + "/nowhere");
    }

    void TearDown() override
    {
        restore("PATH", savedPath);
        restore("ZORVAK", savedZorvak);
        ScratchDirectory::TearDown();
    }

    // Runs the body in a death test with standard output going to a file, and checks that the
    // program ended with exit code 1 after writing exactly `expected`.
    void expectProgramEnd(const std::function<void()>& body, const std::string& expected)
    {
        const std::string output = portable::deathTestOutput(root);
        EXPECT_EXIT(
            {
                portable::sendConsoleTo(output);
                body();
            },
            ::testing::ExitedWithCode(1), "");
        EXPECT_EQ(readFile(output), expected);
    }

private:
    std::optional<std::string> savedPath;
    std::optional<std::string> savedZorvak;

    static std::optional<std::string> variable(const char* name)
    {
        const char* value = std::getenv(name);
        return value ? std::optional<std::string>(value) : std::nullopt;
    }

    static void restore(const char* name, const std::optional<std::string>& value)
    {
        if (value)
            portable::setVariable(name, *value);
        else
            portable::unsetVariable(name);
    }
};

inline const std::string archiverNotFoundOutput =
    portable::consoleLineEnd + "Cannot find archive utility, make sure it is somewhere on your PATH." + portable::consoleLineEnd;
