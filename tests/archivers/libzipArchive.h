// tests/archivers/libzipArchive.h
// Archives made with libzip, an independent writer, for the archivers' tests to read and update.
#pragma once

#include <gtest/gtest.h>

#include <zip.h>

#include <filesystem>
#include <string>
#include <vector>

namespace libzipFixture {

struct Source {
    std::string name;   // stored as given, bytes and all
    std::string data;
    bool stored = false;
};

inline void makeLibzipArchive(const std::filesystem::path& path, const std::vector<Source>& sources)
{
    int error = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    ASSERT_NE(archive, nullptr) << error;
    for (const Source& source : sources) {
        zip_source_t* data = zip_source_buffer(archive, source.data.data(), source.data.size(), 0);
        const zip_int64_t index = zip_file_add(archive, source.name.c_str(), data, ZIP_FL_ENC_RAW);
        ASSERT_GE(index, 0) << source.name << ": " << zip_strerror(archive);
        zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), source.stored ? ZIP_CM_STORE : ZIP_CM_DEFLATE,
                                 0);
    }
    ASSERT_EQ(zip_close(archive), 0) << zip_strerror(archive);
}

} // namespace libzipFixture
