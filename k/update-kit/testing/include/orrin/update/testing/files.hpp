// Temporary folders and small file helpers of the update kit's tests.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include <sys/types.h>

namespace orrin::update::testing {

// A new folder under the system's temporary folder, removed with its contents.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const noexcept { return path_; }

private:
    std::filesystem::path path_;
};

void write_file(const std::filesystem::path& path, std::string_view bytes);
std::string read_file(const std::filesystem::path& path);
// The SHA-256 of `bytes` in lower-case hexadecimal.
std::string sha256_hex(std::string_view bytes);

// What can stand at a file's name that a reader must neither wait on nor read
// whole: a FIFO without a writer, a link to /dev/zero, a (sparse) file of
// 1 GiB, a folder.
enum class HostileFile : std::uint8_t { Fifo, LinkToDevZero, OneGiB, Folder };
inline constexpr HostileFile kHostileFiles[] = {HostileFile::Fifo, HostileFile::LinkToDevZero, HostileFile::OneGiB,
                                                HostileFile::Folder};
const char* hostile_file_name(HostileFile kind);
void place_hostile_file(const std::filesystem::path& path, HostileFile kind);

// The names in a folder, sorted.
std::vector<std::string> names_in(const std::filesystem::path& dir);

// Runs `program` with one GoogleTest filter and this process's environment
// plus `extra` ("NAME=value", replacing a variable of that name); the wait
// status.
int run_test_program(const std::string& program, const std::string& filter, const std::vector<std::string>& extra);

// A child process that holds an exclusive flock on `path` until dropped.
class LockHeldElsewhere {
public:
    explicit LockHeldElsewhere(const std::filesystem::path& path);
    ~LockHeldElsewhere();
    LockHeldElsewhere(const LockHeldElsewhere&) = delete;
    LockHeldElsewhere& operator=(const LockHeldElsewhere&) = delete;
    bool locked() const noexcept { return locked_; }

private:
    pid_t child_ = -1;
    int release_ = -1;
    bool locked_ = false;
};

}  // namespace orrin::update::testing
