// tests/settings/scratchDirectory.h
// A scratch directory as the current directory, with PATH and ZORVAK saved and put back.
#pragma once

#include "platform/ioStatus.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <unistd.h>

class ScratchDirectoryTest : public ::testing::Test {
protected:
    // The scratch directory, which is also the current directory during the test.
    std::string root;

    void SetUp() override
    {
        char pattern[] = "/tmp/zorvak-settings-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        root = pattern;
        savedDirectory = std::filesystem::current_path();
        savedPath = variable("PATH");
        savedZorvak = variable("ZORVAK");
        std::filesystem::current_path(root);
        ::unsetenv("ZORVAK");
        ::setenv("PATH", (root + "/nowhere").c_str(), 1);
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
        // The output file lies in this test's scratch directory, which a re-run child would not share.
        GTEST_FLAG_SET(death_test_style, "fast");
        const std::string output = at("stdout.txt");
        EXPECT_EXIT(
            {
                const int fd = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
                ::dup2(fd, 1);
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
            ::setenv(name, value->c_str(), 1);
        else
            ::unsetenv(name);
    }
};

inline const std::string archiverNotFoundOutput =
    "\r\nCannot find archive utility, make sure it is somewhere on your PATH.\r\n";
