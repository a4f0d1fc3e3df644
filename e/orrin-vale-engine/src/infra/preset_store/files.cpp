// The file-system half of the store: the lock, the capped reads, the writes
// through temporary files and the folder flushes.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <utility>

#include "infra/preset_store/paths.hpp"
#include "orrin/base/files/temporary.hpp"
#include "orrin/infra/preset_store/library.hpp"
#include "orrin/sound_design/preset/document/codec.hpp"

namespace orrin::infra {
namespace {

using detail::joined;
constexpr std::size_t kMaxPresetBytes = sound_design::kMaxPresetBytes;
// Bounds two separate searches: the names tried for a temporary file and the final names tried by
// write_preset_file().
constexpr int kMaxTemporaryAttempts = 65'536;

// Closes on every path out.
class Descriptor {
public:
    explicit Descriptor(int fd) noexcept : fd_(fd) {}
    // The source is left at -1, which its destructor skips, so a descriptor has one owner at a
    // time.
    Descriptor(Descriptor&& other) noexcept : fd_(other.release()) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    Descriptor& operator=(Descriptor&&) = delete;
    ~Descriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    int get() const noexcept { return fd_; }
    int release() noexcept { return std::exchange(fd_, -1); }
    // Closes now; the close's failure as an errno value, or 0.
    int close() noexcept {
        // Ownership is given up before the close, so the destructor cannot close the same number
        // again, even when this close reports a failure.
        const int fd = release();
        return fd >= 0 && ::close(fd) != 0 ? errno : 0;
    }

private:
    int fd_;
};

Status<StoreError> make_folders(std::string_view folder) {
    std::error_code error;
    std::filesystem::create_directories(std::filesystem::path(folder), error);
    if (error) return fail(StoreError::system(error.value()));
    return {};
}

Status<StoreError> fsync_descriptor(int fd) {
    // A signal may interrupt the flush, which is then simply started again; other errors end it.
    while (::fsync(fd) != 0) {
        if (errno != EINTR) return fail(StoreError::system(errno));
    }
    return {};
}

// Appends all of `bytes`; the errno value of a failure, or 0.
int write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        // A write may take only part of the data. If 4096 of 10,000 bytes go out, the next round
        // starts at the remaining 5904.
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return 0;
}

Result<files::TemporaryFile, StoreError> create_temporary(std::string_view folder, std::string_view target) {
    ORRIN_ASSIGN_OR_RETURN_WITH(
        files::TemporaryFile temporary,
        files::TemporaryFile::create(std::filesystem::path(folder), target, kMaxTemporaryAttempts),
        [](files::TemporaryError error) {
            // Running out of names has no errno value behind it, so it gets a kind of its own;
            // other failures carry the system error.
            if (error.kind() == files::TemporaryError::Kind::NamesExhausted) {
                return StoreError::of(StoreError::Kind::TooManyTemporaryFiles);
            }
            return StoreError::system(error.os_error());
        });
    return temporary;
}

// Writes and forces the bytes to disk; on failure the temporary file is gone.
Status<StoreError> fill_temporary(files::TemporaryFile& temporary, std::string_view bytes) {
    if (const int error = write_all(temporary.fd(), bytes); error != 0) {
        // The path is copied first because the error still names the file after it has been
        // discarded.
        std::string path = temporary.path().native();
        temporary.discard();
        return fail(StoreError::temporary_write(error, path));
    }
    // The flush comes before the callers rename the file, so that after a crash the final name
    // does not point at contents that never reached the disk.
    if (auto synced = fsync_descriptor(temporary.fd()); !synced) {
        temporary.discard();
        return synced;
    }
    return {};
}

// rename without replacing; a file system that cannot do that atomically
// gets a hard link and an unlink, which refuse an existing name as well.
int rename_no_replace(const std::string& from, const std::string& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
    // EINVAL means the file system does not support the flag and ENOSYS that the kernel lacks the
    // call. Anything else, EEXIST included, is the real answer and goes to the caller.
    if (errno != EINVAL && errno != ENOSYS) return errno;
    if (::link(from.c_str(), to.c_str()) != 0) return errno;
    ::unlink(from.c_str());
    return 0;
}

Status<StoreError> require_real_folder(std::string_view folder, StoreError::Kind otherwise) {
    struct stat status {};
    // lstat does not follow links, so a symbolic link to a folder is refused as well.
    if (::lstat(std::string(folder).c_str(), &status) != 0) return fail(StoreError::system(errno));
    if (!S_ISDIR(status.st_mode)) return fail(StoreError::of(otherwise));
    return {};
}

}  // namespace

// The source is left with -1, so destroying it does not close the descriptor and with it give up
// the lock.
LibraryLock::LibraryLock(LibraryLock&& other) noexcept
    : folder_(std::move(other.folder_)), descriptor_(std::exchange(other.descriptor_, -1)) {}

LibraryLock::~LibraryLock() {
    if (descriptor_ >= 0) ::close(descriptor_);
}

// Takes the exclusive lock on a preset folder without waiting. There are three outcomes: a held
// lock, an error, or an empty optional when the folder cannot be found and create is false. With
// create set, missing folders are made first.
Result<std::optional<LibraryLock>, StoreError> lock_library(std::string_view folder, bool create) {
    const std::string path(folder);
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0 && !create) return std::optional<LibraryLock>();
    if (create) ORRIN_TRY(make_folders(folder));
    std::error_code error;
    // The lock keeps the resolved path, so a folder reached through a link or a relative path is
    // recorded under its real name.
    const std::filesystem::path canonical = std::filesystem::canonical(std::filesystem::path(path), error);
    if (error) return fail(StoreError::system(error.value()));
    if (::stat(canonical.c_str(), &status) != 0) return fail(StoreError::system(errno));
    if (!S_ISDIR(status.st_mode)) return fail(StoreError::of(StoreError::Kind::NotAFolder));

    const std::string lock_path = joined(canonical.native(), kLockFileName);
    if (::lstat(lock_path.c_str(), &status) == 0 && !S_ISREG(status.st_mode)) {
        return fail(StoreError::of(StoreError::Kind::LockNotRegular));
    }
    // A link or FIFO swapped in after the check is neither followed nor waited on.
    Descriptor lock(::open(lock_path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666));
    if (lock.get() < 0) {
        // O_NOFOLLOW makes open fail with ELOOP when the last part of the path is a symbolic link.
        if (errno == ELOOP) return fail(StoreError::of(StoreError::Kind::LockNotRegular));
        return fail(StoreError::system(errno));
    }
    // This looks at the file that was actually opened; the check by path above may have seen a
    // different one.
    if (::fstat(lock.get(), &status) != 0) return fail(StoreError::system(errno));
    if (!S_ISREG(status.st_mode)) return fail(StoreError::of(StoreError::Kind::LockNotRegular));
    // LOCK_NB makes a lock held elsewhere an immediate Busy instead of a wait.
    if (::flock(lock.get(), LOCK_EX | LOCK_NB) != 0) return fail(StoreError::of(StoreError::Kind::Busy));
    // The descriptor passes to LibraryLock. Were it left with the local owner, it would be closed
    // on return and the lock would be lost.
    return std::optional<LibraryLock>(LibraryLock(canonical.native(), lock.release()));
}

// For callers that need the folder to exist: the empty optional becomes a FolderMissing error.
Result<LibraryLock, StoreError> open_locked_library(std::string_view folder, bool create) {
    ORRIN_ASSIGN_OR_RETURN(auto lock, lock_library(folder, create));
    if (!lock) return fail(StoreError::of(StoreError::Kind::FolderMissing));
    return std::move(*lock);
}

Result<std::string, StoreError> resolve_preset_path(std::string_view folder, const PresetFileIdentity& identity) {
    // The name is validated before it is joined to a folder, so no path is built from a rejected
    // one.
    ORRIN_TRY_WITH(validate_preset_file_name(identity), StoreError::name);
    if (!identity.in_trash) return joined(folder, identity.file_name);
    const std::string trash = joined(folder, kTrashFolderName);
    // The trash has to exist already as a real folder; reading never creates it, while
    // write_preset_file() does.
    ORRIN_TRY(require_real_folder(trash, StoreError::Kind::TrashNotFolder));
    return joined(trash, identity.file_name);
}

// Reads a whole preset with the size capped both before and during the read, since the file may
// grow after its size was taken.
Result<std::string, StoreError> read_preset_bytes(std::string_view path) {
    const std::string file(path);
    const auto not_regular = [] { return fail(StoreError::of(StoreError::Kind::PresetNotRegular)); };
    struct stat status {};
    if (::lstat(file.c_str(), &status) != 0) return fail(StoreError::system(errno));
    if (!S_ISREG(status.st_mode) || static_cast<std::uint64_t>(status.st_size) > kMaxPresetBytes) return not_regular();
    // The checks hold for the descriptor itself, whatever was swapped in since.
    Descriptor descriptor(::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (descriptor.get() < 0) {
        if (errno == ELOOP) return not_regular();
        return fail(StoreError::system(errno));
    }
    if (::fstat(descriptor.get(), &status) != 0) return fail(StoreError::system(errno));
    if (!S_ISREG(status.st_mode) || static_cast<std::uint64_t>(status.st_size) > kMaxPresetBytes) return not_regular();

    std::string bytes;
    // The spare byte lets an unchanged file finish without growing the buffer. A 1000-byte file
    // gets 1001 bytes: one read fills 1000, and the next returns 0 at the end of the file.
    bytes.resize(static_cast<std::size_t>(status.st_size) + 1);
    std::size_t filled = 0;
    for (;;) {
        // A full buffer means the file grew past its recorded size. The buffer doubles, but stops
        // at one byte over the cap, which is enough to prove the file too large without reading
        // the rest.
        if (filled == bytes.size()) {
            if (bytes.size() > kMaxPresetBytes) break;
            bytes.resize(std::min(kMaxPresetBytes + 1, bytes.size() * 2));
        }
        const ssize_t n = ::read(descriptor.get(), bytes.data() + filled, bytes.size() - filled);
        if (n < 0) {
            if (errno == EINTR) continue;
            return fail(StoreError::system(errno));
        }
        if (n == 0) break;
        filled += static_cast<std::size_t>(n);
    }
    if (filled > kMaxPresetBytes) return fail(StoreError::of(StoreError::Kind::PresetGrew));
    bytes.resize(filled);
    return bytes;
}

Result<std::string, StoreError> check_preset_unchanged(std::string_view folder, const PresetFileIdentity& identity,
                                                       const Digest& recorded) {
    ORRIN_ASSIGN_OR_RETURN(const std::string path, resolve_preset_path(folder, identity));
    ORRIN_ASSIGN_OR_RETURN(std::string bytes, read_preset_bytes(path));
    // Compares contents rather than times or sizes, and returns the very bytes that were digested,
    // so the caller need not read the file a second time.
    if (detail::digest_of(bytes) != recorded) return fail(StoreError::of(StoreError::Kind::PresetChanged));
    return bytes;
}

// Stores a new preset under a random name and never overwrites an existing file. The bytes go to a
// temporary file in the destination folder, are flushed, and are then moved to the final name. The
// caller should hold the library lock.
Result<PresetFileIdentity, StoreError> write_preset_file(std::string_view folder, std::string_view bytes,
                                                         bool to_trash) {
    const std::string destination = to_trash ? joined(folder, kTrashFolderName) : std::string(folder);
    ORRIN_TRY(make_folders(destination));
    // make_folders() accepts a link that leads to a folder, so the destination itself is checked
    // again here.
    ORRIN_TRY(require_real_folder(destination, StoreError::Kind::DestinationNotFolder));
    // Stale temporaries of this folder's presets go first; the library lock
    // keeps every other store write out, and a live write elsewhere holds
    // its temporary's lock.
    detail::remove_stale_preset_temporaries(destination);
    files::RandomNames names;
    std::string name = "preset-" + names.characters(6) + std::string(kPresetSuffix);
    ORRIN_ASSIGN_OR_RETURN(files::TemporaryFile temporary, create_temporary(destination, name));
    ORRIN_TRY(fill_temporary(temporary, bytes));
    // A taken final name draws another, within the same bound as the
    // temporary's names.
    for (int attempt = 1;; ++attempt) {
        // The name is claimed by the move itself. A separate test for existence would leave a gap
        // in which another file could take it.
        const int error = rename_no_replace(temporary.path().native(), joined(destination, name));
        if (error == 0) break;
        if (error != EEXIST) return fail(StoreError::system(error));
        if (attempt == kMaxTemporaryAttempts) return fail(StoreError::of(StoreError::Kind::TooManyTemporaryFiles));
        // After three taken names the generator is reseeded before the fourth is drawn, in case it
        // is repeating a sequence used elsewhere.
        if (attempt == 3) names.reseed();
        name = "preset-" + names.characters(6) + std::string(kPresetSuffix);
    }
    temporary.committed();
    // From here on the new preset stays whatever fails.
    if (const int error = temporary.close(); error != 0) return fail(StoreError::system(error));
    // The new name is an entry in the folder, so the folder needs its own flush to make the name
    // survive a crash.
    ORRIN_TRY(sync_folder(destination));
    return PresetFileIdentity{std::move(name), to_trash};
}

// Writes over a file at a path the caller chose. A reader sees either the old contents or the new
// ones, because the finished temporary file takes the name in a single rename.
Status<StoreError> replace_preset_file(std::string_view destination, std::string_view bytes) {
    const std::filesystem::path target{std::string(destination)};
    // A bare root such as "/" has no file name to replace.
    if (target.has_root_path() && target.relative_path().empty()) {
        return fail(StoreError::of(StoreError::Kind::NoParentFolder));
    }
    // A plain file name has no parent part, so "a.bin" is written in the current folder, while
    // "/x/a.bin" gives "/x".
    const std::filesystem::path parent = target.has_parent_path() ? target.parent_path() : ".";
    const std::string name = target.filename().native();
    files::remove_stale_temporaries_of(parent, name);
    // Created next to the target because rename cannot move a file across file systems.
    ORRIN_ASSIGN_OR_RETURN(files::TemporaryFile temporary, create_temporary(parent.native(), name));
    ORRIN_TRY(fill_temporary(temporary, bytes));
    // Unlike write_preset_file(), this rename is meant to replace an existing file. An error after
    // it is still reported, although the new contents are already in place.
    if (::rename(temporary.path().c_str(), target.c_str()) != 0) return fail(StoreError::system(errno));
    temporary.committed();
    if (const int error = temporary.close(); error != 0) return fail(StoreError::system(error));
    return sync_folder(parent.native());
}

Status<StoreError> sync_folder(std::string_view folder) {
    // O_DIRECTORY makes the open fail if the path is not a folder. Read access is enough for the
    // flush.
    const Descriptor descriptor(::open(std::string(folder).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (descriptor.get() < 0) return fail(StoreError::system(errno));
    return fsync_descriptor(descriptor.get());
}

}  // namespace orrin::infra
