// Temporary files that writers fill before renaming them onto their target.
// Every writer names them in one hidden form, ".<target>.<6 letters or
// digits>.tmp", so no listing takes one for a file of its own, and holds an
// advisory lock on its temporary while it lives: a temporary nobody holds was
// left by a write that was killed, and the next write beside it removes it.
#pragma once

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "orrin/base/error.hpp"
#include "orrin/base/function_ref.hpp"

namespace orrin::files {

// A target's name as its temporaries carry it: at most its last
// kTargetBytesInName bytes, so that a temporary's name stays within the file
// system's 255 bytes whatever the target's (and keeps the target's suffix).
inline constexpr std::size_t kTargetBytesInName = 200;
std::string_view target_in_name(std::string_view target) noexcept;

// The target named in a temporary's file name (as target_in_name gives it),
// or none when the name is not of the form. Eight lowercase hex digits in
// place of the six characters (the names of earlier builds) count as the form
// too.
std::optional<std::string_view> temporary_target(std::string_view entry) noexcept;

// Removes the temporaries in `folder` whose target `belongs` accepts and that
// no write holds (regular files only; links, folders and FIFOs of the form
// stay). Failures are silent: what cannot be removed now goes with a later
// write.
void remove_stale_temporaries(const std::filesystem::path& folder, FunctionRef<bool(std::string_view)> belongs);
// Those of one target.
void remove_stale_temporaries_of(const std::filesystem::path& folder, std::string_view target);

// splitmix64 seeded from the system's random source: names only need to
// differ, an exclusive creation guards the rest.
class RandomNames {
public:
    RandomNames() { reseed(); }
    void reseed();
    // One of the 62 ASCII letters and digits.
    char next_character();
    std::string characters(std::size_t count);

private:
    std::uint64_t next();
    std::uint64_t state_ = 0;
};

class TemporaryError {
public:
    enum class Kind : std::uint8_t {
        System,         // the operating system refused the creation
        NamesExhausted  // every name drawn was taken
    };
    static TemporaryError system(int os_error) { return {Kind::System, os_error}; }
    static TemporaryError names_exhausted() { return {Kind::NamesExhausted, EEXIST}; }
    Kind kind() const noexcept { return kind_; }
    // The errno value; EEXIST when the names ran out.
    int os_error() const noexcept { return os_error_; }
    std::string message() const;

private:
    TemporaryError(Kind kind, int os_error) : kind_(kind), os_error_(os_error) {}
    Kind kind_;
    int os_error_;
};

// A temporary of `target` in its folder, created exclusively with mode 0600
// (less the umask), opened for reading and writing and locked. Dropped before
// `committed()`, it is closed and removed.
class TemporaryFile {
public:
    // At most `attempts` names are drawn; the generator is reseeded from the
    // system's random source before the fourth.
    static Result<TemporaryFile, TemporaryError> create(const std::filesystem::path& folder, std::string_view target,
                                                        std::uint32_t attempts = 65'536);

    TemporaryFile(TemporaryFile&& other) noexcept;
    TemporaryFile& operator=(TemporaryFile&& other) noexcept;
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;
    ~TemporaryFile() { discard(); }

    int fd() const noexcept { return fd_; }
    const std::filesystem::path& path() const noexcept { return path_; }
    // After it was renamed away: the name is no longer its to remove. The
    // file stays open (and locked) until close() or the destructor.
    void committed() noexcept { path_.clear(); }
    // Closes; the close's errno value, or 0.
    int close() noexcept;
    // Closes and removes it, unless committed.
    void discard() noexcept;
    // Hands the open file (and with it the name's removal) to the caller.
    int release() noexcept {
        path_.clear();
        return std::exchange(fd_, -1);
    }

private:
    TemporaryFile(int fd, std::filesystem::path path) noexcept : fd_(fd), path_(std::move(path)) {}
    int fd_ = -1;
    std::filesystem::path path_;
};

}  // namespace orrin::files
