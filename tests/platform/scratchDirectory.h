// tests/platform/scratchDirectory.h
// A fresh temporary directory made current for one test, and small file helpers around it.
#pragma once

#include "platform/recordFile.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>

class ScratchDirectory : public ::testing::Test {
protected:
    void SetUp() override
    {
        char here[4096];
        ASSERT_NE(::getcwd(here, sizeof here), nullptr);
        previous = here;
        std::string pattern = std::filesystem::temp_directory_path().string() + "/zorvak-platform-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        ASSERT_EQ(::chdir(pattern.c_str()), 0);
        char made[4096];
        ASSERT_NE(::getcwd(made, sizeof made), nullptr);
        root = made; // the resolved name, as getcwd will report it to the code under test
    }

    void TearDown() override
    {
        platform::settleRecordFiles();
        ASSERT_EQ(::chdir(previous.c_str()), 0);
        std::error_code ignored;
        std::filesystem::permissions(root, std::filesystem::perms::owner_all, ignored);
        std::filesystem::remove_all(root, ignored);
    }

    static void writeFile(const std::string& path, const std::string& bytes)
    {
        std::ofstream out(path, std::ios::binary);
        out << bytes;
    }

    // What the disk holds, as a child would find it: the platform writes what it held first.
    static std::string readFile(const std::string& path)
    {
        platform::settleRecordFiles();
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    // For death tests: standard output of the dying child goes into the file, read afterwards.
    static void sendStandardOutputTo(const std::string& path)
    {
        int handle = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
        ::dup2(handle, STDOUT_FILENO);
        ::close(handle);
    }

    std::string previous;
    std::string root;
};
