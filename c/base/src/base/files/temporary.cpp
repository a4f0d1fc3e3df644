/*
 * Creates uniquely named temporary files beside their targets and sweeps away those that dead
 * writers left. Both sides agree on the name form ".<target>.<unique>.tmp" and on one protocol:
 * take the flock, then check that the name still leads to the open file. A writer keeps its
 * descriptor, and with it the lock, while it works, so a sweep that gets the lock knows that no
 * one is writing.
 */
#include "orrin/base/files/temporary.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <system_error>
#include <utility>

namespace orrin::files {
namespace {

constexpr std::string_view kSuffix = ".tmp";

bool alnum(char c) noexcept { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool lower_hex(char c) noexcept { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }

// Whether the file at `path` is still the open file `fd`.
bool still_named(int fd, const std::filesystem::path& path) noexcept {
    // lstat looks at the name itself, so a symbolic link put there does not pass for the file.
    // Device and inode are compared together because an inode number is unique only within its
    // device.
    struct stat opened {};
    struct stat named {};
    return ::fstat(fd, &opened) == 0 && ::lstat(path.c_str(), &named) == 0 && named.st_dev == opened.st_dev &&
           named.st_ino == opened.st_ino;
}

}  // namespace

// Keeps the end of a long target, counted in bytes. Creation and sweep must both shorten this way,
// or a sweep for a long target would not recognise its files; long targets with the same ending
// share one form.
std::string_view target_in_name(std::string_view target) noexcept {
    return target.size() <= kTargetBytesInName ? target : target.substr(target.size() - kTargetBytesInName);
}

std::optional<std::string_view> temporary_target(std::string_view entry) noexcept {
    // The shortest entry has a dot, one target byte, a dot, six characters and the suffix: 1 + 1 +
    // 1 + 6 + 4 = 13 bytes.
    if (entry.size() < 1 + 1 + 1 + 6 + kSuffix.size() || entry[0] != '.' || !entry.ends_with(kSuffix)) {
        return std::nullopt;
    }
    const std::string_view body = entry.substr(1, entry.size() - 1 - kSuffix.size());
    // The last dot is the right one, since the target may hold dots and the unique part cannot:
    // ".notes.txt.a1B2c3.tmp" gives "notes.txt". The result is a view into `entry`.
    const std::size_t dot = body.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return std::nullopt;
    const std::string_view unique = body.substr(dot + 1);
    const bool drawn = unique.size() == 6 && std::ranges::all_of(unique, alnum);
    const bool earlier = unique.size() == 8 && std::ranges::all_of(unique, lower_hex);
    if (!drawn && !earlier) return std::nullopt;
    return body.substr(0, dot);
}

void remove_stale_temporaries(const std::filesystem::path& folder, FunctionRef<bool(std::string_view)> belongs) {
    std::error_code error;
    std::filesystem::directory_iterator entries(folder, error);
    for (; !error && entries != std::filesystem::directory_iterator(); entries.increment(error)) {
        const std::filesystem::path candidate = entries->path();
        const std::string name = candidate.filename().string();
        const std::optional<std::string_view> target = temporary_target(name);
        if (!target || !belongs(*target)) continue;
        // Never waits on a FIFO nor follows a link of the form.
        const int fd = ::open(candidate.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) continue;
        struct stat opened {};
        // A live write holds its lock; the name is checked again under ours, as
        // the write may have renamed it away in between.
        if (::fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
            still_named(fd, candidate)) {
            ::unlink(candidate.c_str());
        }
        ::close(fd);
    }
}

void remove_stale_temporaries_of(const std::filesystem::path& folder, std::string_view target) {
    remove_stale_temporaries(folder, [named = target_in_name(target)](std::string_view of) { return of == named; });
}

void RandomNames::reseed() {
    std::uint64_t seed = 0;
    if (::getrandom(&seed, sizeof seed, 0) != static_cast<ssize_t>(sizeof seed)) {
        // When getrandom fails or falls short, the process id in the upper half and a stack
        // address vary the seed.
        seed ^= static_cast<std::uint64_t>(::getpid()) << 32 ^ reinterpret_cast<std::uintptr_t>(&seed);
    }
    state_ = seed;
}

// SplitMix64: the state only steps by an odd constant, wrapping at 2^64, and the shifts and
// multiplications scramble a copy of it.
std::uint64_t RandomNames::next() {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
}

char RandomNames::next_character() {
    constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    // The upper half of the 128-bit product scales the draw to 0..61 without a division: 2^63 * 62
    // / 2^64 = 31, the letter f.
    const auto wide = static_cast<unsigned __int128>(next()) * kAlphabet.size();
    return kAlphabet[static_cast<std::size_t>(wide >> 64)];
}

std::string RandomNames::characters(std::size_t count) {
    std::string out(count, '0');
    for (char& c : out) c = next_character();
    return out;
}

std::string TemporaryError::message() const {
    if (kind_ == Kind::NamesExhausted) return "too many temporary files exist";
    return std::error_code(os_error_, std::generic_category()).message();
}

Result<TemporaryFile, TemporaryError> TemporaryFile::create(const std::filesystem::path& folder,
                                                            std::string_view target, std::uint32_t attempts) {
    RandomNames names;
    const std::string prefix = "." + std::string(target_in_name(target)) + ".";
    for (std::uint32_t attempt = 0; attempt < attempts; ++attempt) {
        // After three failed tries (0 to 2) a new seed takes over, so the later names no longer
        // follow the sequence that collided.
        if (attempt == 3) names.reseed();
        std::filesystem::path path = folder / (prefix + names.characters(6) + std::string(kSuffix));
        // O_EXCL makes the creation fail if the name exists, even as a link, so no one else's file
        // is opened; only that failure leads to another draw.
        const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            return fail(TemporaryError::system(errno));
        }
        // A sweep of another write may take the new file before it is locked;
        // then it is no longer at its name, and another name is drawn.
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && still_named(fd, path)) return TemporaryFile(fd, std::move(path));
        ::close(fd);
    }
    return fail(TemporaryError::names_exhausted());
}

// The source is left with -1 and an empty path, so discarding it later neither closes nor unlinks
// anything.
TemporaryFile::TemporaryFile(TemporaryFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), path_(std::exchange(other.path_, {})) {}

TemporaryFile& TemporaryFile::operator=(TemporaryFile&& other) noexcept {
    if (this != &other) {
        // The file held so far is removed first; overwriting the members would leak its descriptor
        // and leave it on disk.
        discard();
        fd_ = std::exchange(other.fd_, -1);
        path_ = std::exchange(other.path_, {});
    }
    return *this;
}

// The descriptor is given up before the system call, so a second call returns 0 and cannot close a
// number since reused. Returns 0 or the errno of the failure.
int TemporaryFile::close() noexcept {
    const int fd = std::exchange(fd_, -1);
    return fd >= 0 && ::close(fd) != 0 ? errno : 0;
}

void TemporaryFile::discard() noexcept {
    // Removed while still locked, so no sweep meets it half-gone.
    if (!path_.empty()) ::unlink(path_.c_str());
    path_.clear();
    (void)close();
}

}  // namespace orrin::files
