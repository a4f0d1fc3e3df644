// A temporary folder per test, and whole-file reads.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace orrin::ulvar::shell::testing {

// Not copyable, since two objects with one path would both remove the folder.
class TempDir {
public:
    explicit TempDir(const std::string& stem) {
        // Needs a running test for its name. Two live objects with the same stem in one test would
        // share a path, and the second would empty the first.
        path_ =
            std::filesystem::temp_directory_path() / (stem + "-" + std::to_string(::getpid()) + "-" +
                                                      ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(path_);
        std::filesystem::create_directories(path_);
    }
    ~TempDir() { std::filesystem::remove_all(path_); }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

// A file that cannot be opened gives an empty text, the same as an empty file.
inline std::string read_file(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace orrin::ulvar::shell::testing
