/*
 * Sets up what the update kit's tests need from the system: temporary folders, files that are
 * awkward to read, digests, child test runs and a lock held by another process. Failed system
 * calls mostly go through check() with a message. The lock helper works as a pair: its constructor
 * forks a child and learns over one pipe whether the lock was taken, and its destructor ends the
 * child by closing the other.
 */
#include "orrin/update/testing/files.hpp"

#include <fcntl.h>
#include <openssl/evp.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>

#include <fstream>
#include <sstream>

#include "orrin/base/assert.hpp"
#include "orrin/update/hex.hpp"

extern char** environ;

namespace orrin::update::testing {

TempDir::TempDir() {
    // mkdtemp writes the chosen name over the six X's, so the string must be writable and holds
    // the real path afterwards.
    std::string pattern = (std::filesystem::temp_directory_path() / "update-kit-XXXXXX").string();
    check(mkdtemp(pattern.data()) != nullptr, "testing: mkdtemp failed");
    path_ = pattern;
}

TempDir::~TempDir() {
    // Failure to remove is ignored, since a destructor should not throw. Links inside are removed
    // as links, so their targets stay untouched.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

void write_file(const std::filesystem::path& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    check(out.good(), "testing: writing a file failed");
}

std::string read_file(const std::filesystem::path& path) {
    // A file that cannot be opened gives an empty string, just as an empty file does.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string sha256_hex(std::string_view bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    check(EVP_Digest(bytes.data(), bytes.size(), digest, &n, EVP_sha256(), nullptr) == 1, "testing: digest failed");
    // Only the first n bytes of the buffer are filled: 32 for SHA-256, so 64 hex digits.
    return hex_lower(std::span<const unsigned char>(digest, n));
}

const char* hostile_file_name(HostileFile kind) {
    switch (kind) {
        case HostileFile::Fifo: return "FIFO";
        case HostileFile::LinkToDevZero: return "link to /dev/zero";
        case HostileFile::OneGiB: return "1 GiB";
        case HostileFile::Folder: return "folder";
    }
    return "?";
}

void place_hostile_file(const std::filesystem::path& path, HostileFile kind) {
    switch (kind) {
        case HostileFile::Fifo: check(mkfifo(path.c_str(), 0600) == 0, "testing: mkfifo failed"); break;
        case HostileFile::LinkToDevZero: std::filesystem::create_symlink("/dev/zero", path); break;
        case HostileFile::OneGiB: {
            const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
            // Sets the length to 1,073,741,824 bytes without writing data. The 1 is an off_t so
            // that the shift happens in that type.
            check(fd >= 0 && ftruncate(fd, off_t{1} << 30) == 0, "testing: a 1 GiB file failed");
            close(fd);
            break;
        }
        case HostileFile::Folder: std::filesystem::create_directory(path); break;
    }
}

std::vector<std::string> names_in(const std::filesystem::path& dir) {
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(dir)) out.push_back(e.path().filename().string());
    // Directory order is unspecified; sorting lets tests compare against a fixed list.
    std::sort(out.begin(), out.end());
    return out;
}

int run_test_program(const std::string& program, const std::string& filter, const std::vector<std::string>& extra) {
    std::vector<std::string> env;
    for (char** v = environ; *v != nullptr; ++v) {
        const std::string_view entry(*v);
        // The "=" is part of the compared prefix, so "PATH=x" replaces PATH but not PATHEXT. Each
        // extra entry needs its "=": without one the prefix would be empty and match every
        // variable.
        const bool replaced = std::any_of(extra.begin(), extra.end(), [&](const std::string& e) {
            return entry.starts_with(std::string_view(e).substr(0, e.find('=') + 1));
        });
        if (!replaced) env.emplace_back(entry);
    }
    env.insert(env.end(), extra.begin(), extra.end());
    std::vector<char*> envp;
    // Pointers are taken once the list is complete, because growing it could move the strings.
    for (auto& s : env) envp.push_back(s.data());
    envp.push_back(nullptr);
    std::string path = program;
    std::string flag = "--gtest_filter=" + filter;
    char* argv[] = {path.data(), flag.data(), nullptr};
    pid_t pid = 0;
    check(posix_spawn(&pid, path.c_str(), nullptr, nullptr, argv, envp.data()) == 0, "testing: spawn failed");
    int status = 0;
    check(waitpid(pid, &status, 0) == pid, "testing: wait failed");
    // This is the raw status for WIFEXITED and the like: on Linux an exit code of 1 comes back as
    // 256.
    return status;
}

LockHeldElsewhere::LockHeldElsewhere(const std::filesystem::path& path) {
    int ready[2];
    int release[2];
    check(pipe(ready) == 0 && pipe(release) == 0, "testing: pipe failed");
    child_ = fork();
    check(child_ >= 0, "testing: fork failed");
    if (child_ == 0) {
        // If the child kept its copy of the write end, its read below would never see end-of-file
        // and the destructor would wait forever.
        close(release[1]);
        const int fd = open(path.c_str(), O_RDWR | O_CREAT, 0666);
        // Does not wait for the lock: if someone else holds it, the child answers 'n' and locked()
        // is false.
        char c = fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) == 0 ? 'y' : 'n';
        if (write(ready[1], &c, 1) != 1) _exit(2);
        static_cast<void>(read(release[0], &c, 1));  // until the parent closes its end
        _exit(0);
    }
    close(release[0]);
    // With the parent's copy closed, a child that dies before answering makes the read return 0
    // and not hang.
    close(ready[1]);
    char c = 0;
    locked_ = read(ready[0], &c, 1) == 1 && c == 'y';
    close(ready[0]);
    release_ = release[1];
}

LockHeldElsewhere::~LockHeldElsewhere() {
    // Closing must come first, as it is what lets the child exit. Once the wait returns, the child
    // and its lock are gone.
    close(release_);
    waitpid(child_, nullptr, 0);
}

}  // namespace orrin::update::testing
