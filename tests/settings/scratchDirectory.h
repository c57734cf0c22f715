// tests/settings/scratchDirectory.h
// A scratch directory as the current directory, with PATH and ZORVAK saved and put back.
#pragma once

#include "platform/ioStatus.h"
#include "tests/portable.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>

class ScratchDirectoryTest : public ::testing::Test {
protected:
    // The scratch directory, which is also the current directory during the test.
    std::string root;

    void SetUp() override
    {
        root = portable::makeScratchDirectory("zorvak-settings");
        ASSERT_FALSE(root.empty());
        savedDirectory = std::filesystem::current_path();
        savedPath = variable("PATH");
        savedZorvak = variable("ZORVAK");
        std::filesystem::current_path(root);
        portable::unsetVariable("ZORVAK");
        portable::setVariable("PATH", root + "/nowhere");
        platform::ioStatus = 0;
    }

    void TearDown() override
    {
        std::filesystem::current_path(savedDirectory);
        restore("PATH", savedPath);
        restore("ZORVAK", savedZorvak);
        std::error_code ignored;
        std::filesystem::permissions(root, std::filesystem::perms::owner_all, ignored);
        std::filesystem::remove_all(root, ignored);
    }

    // Paths are relative to the scratch directory unless they start with "/".
    std::string at(const std::string& path) const { return path.starts_with("/") ? path : root + "/" + path; }

    void writeFile(const std::string& path, const std::string& bytes) const
    {
        std::filesystem::create_directories(std::filesystem::path(at(path)).parent_path());
        std::ofstream(at(path), std::ios::binary) << bytes;
    }

    void makeDirectory(const std::string& path) const { std::filesystem::create_directories(at(path)); }

    std::string readFile(const std::string& path) const
    {
        std::ifstream in(at(path), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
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
    std::filesystem::path savedDirectory;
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
