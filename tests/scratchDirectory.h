// tests/scratchDirectory.h
// A fresh temporary directory made current for one test, and small file helpers around it.
#pragma once

#include "platform/ioStatus.h"
#include "platform/recordFile.h"
#include "tests/portable.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

class ScratchDirectory : public ::testing::Test {
protected:
    void SetUp() override
    {
        previous = std::filesystem::current_path().string();
        const std::string made = portable::makeScratchDirectory("zorvak-test");
        ASSERT_FALSE(made.empty());
        std::filesystem::current_path(made);
        // The resolved name, as the current directory will be reported to the code under test.
        root = std::filesystem::current_path().string();
        platform::ioStatus = 0;
    }

    void TearDown() override
    {
        platform::settleRecordFiles();
        std::filesystem::current_path(previous);
        std::error_code ignored;
        std::filesystem::permissions(root, std::filesystem::perms::owner_all, ignored);
        std::filesystem::remove_all(root, ignored);
        platform::ioStatus = 0;
    }

    // Paths are relative to the scratch directory, the current one, unless they are absolute.
    std::string at(const std::string& path) const
    {
        return std::filesystem::path(path).is_absolute() ? path : root + "/" + path;
    }

    // Makes the folders on the way too.
    static void writeFile(const std::string& path, const std::string& bytes)
    {
        const std::filesystem::path folder = std::filesystem::path(path).parent_path();
        if (!folder.empty())
            std::filesystem::create_directories(folder);
        std::ofstream(path, std::ios::binary) << bytes;
    }

    static void makeDirectory(const std::string& path) { std::filesystem::create_directories(path); }

    // What the disk holds, as a child would find it: the platform writes what it held first.
    static std::string readFile(const std::string& path)
    {
        platform::settleRecordFiles();
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    // For death tests: standard output of the dying child goes into the file, read afterwards.
    static void sendConsoleTo(const std::string& path) { portable::sendConsoleTo(path); }

    std::string previous;
    std::string root;   // the scratch directory, the current one during the test
};
