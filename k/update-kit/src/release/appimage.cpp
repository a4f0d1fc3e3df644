/*
 * Identifies the AppImage that the running process was started from and replaces it with a
 * downloaded release. stage_appimage checks the environment and the executable's location and
 * records the file's identity, which the caller hands back to install_release. After the download
 * is checked, the installed file is locked and compared with that identity, and the release is
 * copied to a temporary file beside it. The copy itself is hashed, given the old permissions,
 * flushed and renamed into place. Errors met before the rename leave the installed file as it was.
 */
#include "orrin/update/release/appimage.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "orrin/base/format.hpp"
#include "orrin/update/release/download.hpp"
#include "platform/sha256.hpp"

namespace orrin::update {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kCopyBlock = 1 << 20;

// Inside `folder`, component by component.
bool lies_inside(const fs::path& path, const fs::path& folder) {
    // Comparing whole components keeps /app/usr/binary from counting as inside /app/usr/bin, which
    // a plain string prefix would allow. The test is purely textual and resolves neither links nor
    // dot-dot.
    auto p = path.begin();
    for (auto f = folder.begin(); f != folder.end(); ++f, ++p) {
        if (f->empty()) continue;  // a trailing separator
        if (p == path.end() || *p != *f) return false;
    }
    return true;
}

Status<UpdateError> read_exactly(int fd, char* out, std::size_t size) {
    while (size > 0) {
        const ssize_t n = read(fd, out, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return fail(UpdateError::os(errno));
        }
        // The file ended before the requested size, which is an error here and not a short result.
        if (n == 0) return fail(UpdateError::kit(text::kShortFile));
        out += n;
        size -= static_cast<std::size_t>(n);
    }
    return {};
}

// The whole of `from` into `to`: the kernel's copy where it can, plain reads
// and writes where it cannot.
Status<UpdateError> copy_all(int from, const files::TemporaryFile& to, const InstallSeams& seams) {
    bool kernel = true;
    std::vector<char> buffer;
    while (true) {
        if (kernel) {
            // Null offsets make the kernel use and advance both descriptors' own positions. If a
            // later block has to fall back on read and write, the copy therefore carries on where
            // it stopped.
            const ssize_t n = copy_file_range(from, nullptr, to.fd(), nullptr, kCopyBlock, 0);
            if (n < 0 && (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP)) {
                kernel = false;
                continue;
            }
            if (n < 0) {
                if (errno == EINTR) continue;
                return fail(UpdateError::os(errno));
            }
            if (n == 0) return {};
        } else {
            // Allocates on the first fallback round only; later calls find the size already right.
            buffer.resize(kCopyBlock);
            const ssize_t n = read(from, buffer.data(), buffer.size());
            if (n < 0) {
                if (errno == EINTR) continue;
                return fail(UpdateError::os(errno));
            }
            if (n == 0) return {};
            ORRIN_TRY(write_all(to, buffer.data(), static_cast<std::size_t>(n)));
        }
        if (seams.after_copy_block) seams.after_copy_block();
    }
}

}  // namespace

// Takes size and modification time besides device and inode, so a rewrite in place that alters
// either gives a different identity.
AppImageIdentity identity_of(std::string path, const struct stat& st) {
    return {std::move(path),
            static_cast<std::uint64_t>(st.st_dev),
            static_cast<std::uint64_t>(st.st_ino),
            static_cast<std::uint64_t>(st.st_size),
            static_cast<std::int64_t>(st.st_mtim.tv_sec),
            static_cast<std::int64_t>(st.st_mtim.tv_nsec)};
}

// Returns a descriptor in blocking mode, positioned at the start of a regular file with an
// AppImage type 2 header. Installing relies on this for the installed file and for the download.
Result<UniqueFd, UpdateError> open_appimage(const fs::path& path) {
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0) return fail(UpdateError::os(errno));
    if (!S_ISREG(st.st_mode)) return fail(UpdateError::kit(text::kNotRegular));
    // O_NOFOLLOW: a link swapped in after the test is refused too; O_NONBLOCK
    // and the second test: so is a FIFO, which would block the open.
    UniqueFd fd(open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
    if (!fd) return fail(UpdateError::os(errno));
    if (fstat(fd.get(), &st) != 0) return fail(UpdateError::os(errno));
    if (!S_ISREG(st.st_mode)) return fail(UpdateError::kit(text::kNotRegular));
    // Reads block as usual again.
    if (const int flags = fcntl(fd.get(), F_GETFL); flags < 0 || fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK) != 0) {
        return fail(UpdateError::os(errno));
    }
    char head[11];
    // A file of fewer than 11 bytes fails here as too short, before its header is judged.
    ORRIN_TRY(read_exactly(fd.get(), head, sizeof head));
    const bool elf = head[0] == 0x7f && head[1] == 'E' && head[2] == 'L' && head[3] == 'F';
    const bool type2 = head[8] == 'A' && head[9] == 'I' && head[10] == 2;
    if (!elf || !type2) return fail(UpdateError::kit(text::kNotAppImage));
    // The header read moved the position to 11; without the rewind copy_all would leave those
    // bytes out of the copy.
    if (lseek(fd.get(), 0, SEEK_SET) != 0) return fail(UpdateError::os(errno));
    return fd;
}

std::optional<AppImageIdentity> stage_appimage_from(const char* appimage, const char* appdir,
                                                    const std::optional<fs::path>& executable,
                                                    AppImageStat stat_appimage) {
    if (appimage == nullptr || appdir == nullptr) return std::nullopt;
    std::error_code ec;
    const fs::path dir = fs::canonical(appdir, ec);
    // Refuses the root folder: with APPDIR set to / any program in /usr/bin would pass the next
    // test.
    if (ec || dir.parent_path() == dir || dir.parent_path().empty()) return std::nullopt;
    // Child processes inherit APPIMAGE and APPDIR, so the variables alone prove little. The
    // executable must also lie in the mounted image's usr/bin.
    if (!executable || !lies_inside(*executable, dir / "usr" / "bin")) return std::nullopt;
    const std::string path = appimage;
    // A relative path would change its meaning with the working directory.
    if (path.empty() || path[0] != '/') return std::nullopt;
    const auto st = stat_appimage(path);
    if (!st) return std::nullopt;
    return identity_of(path, *st);
}

std::optional<struct stat> appimage_metadata(const std::string& path) {
    auto fd = open_appimage(path);
    struct stat st {};
    if (!fd || fstat(fd->get(), &st) != 0) return std::nullopt;
    return st;
}

std::optional<AppImageIdentity> stage_appimage() {
    std::error_code ec;
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    std::optional<fs::path> executable;
    // If the link cannot be read, executable stays empty and stage_appimage_from returns nothing.
    if (!ec) executable = std::move(exe);
    return stage_appimage_from(std::getenv("APPIMAGE"), std::getenv("APPDIR"), executable, appimage_metadata);
}

void remove_stale_staged_appimages(const AppImageIdentity& identity) {
    const fs::path installed = identity.path;
    if (installed.has_parent_path())
        files::remove_stale_temporaries_of(installed.parent_path(), installed.filename().string());
}

Status<UpdateError> install_release(const std::optional<AppImageIdentity>& identity, const fs::path& downloaded,
                                    const Download& release, const InstallSeams& seams) {
    // Checked before the identity, so kNotInstalled also tells the caller that the download itself
    // matched the release.
    if (!file_matches_release(downloaded, release)) return fail(UpdateError::kit(text::kSavedFailed));
    if (!identity) return fail(UpdateError::kit(text::kNotInstalled));
    return verify_staged_appimage(*identity, downloaded, release, seams);
}

Status<UpdateError> verify_staged_appimage(const AppImageIdentity& identity, const fs::path& downloaded,
                                           const Download& release, const InstallSeams& seams) {
    ORRIN_ASSIGN_OR_RETURN(const UniqueFd installed, open_appimage(identity.path));
    // Does not wait: a second install running at the same time fails at once. The lock lasts until
    // the descriptor closes on return.
    if (flock(installed.get(), LOCK_EX | LOCK_NB) != 0) return fail(UpdateError::kit(text::kReplaceLocked));
    struct stat st {};
    if (fstat(installed.get(), &st) != 0) return fail(UpdateError::os(errno));
    // Compared under the lock and on the open descriptor. An instance that opens the path after
    // another has replaced the file gets the new inode and stops here.
    if (!identity_of(identity.path, st).same_file(identity)) return fail(UpdateError::kit(text::kChanged));
    // Keeps only the read, write and execute bits; set-user-ID, set-group-ID and sticky bits are
    // not carried over.
    const mode_t mode = st.st_mode & 0777;
    const fs::path installed_path = identity.path;
    const fs::path folder = installed_path.parent_path();
    if (folder.empty() || !installed_path.has_filename()) return fail(UpdateError::kit(text::kInvalidLocation));
    ORRIN_ASSIGN_OR_RETURN(const UniqueFd source, open_appimage(downloaded));
    // Created in the installed file's own folder because a rename cannot cross file systems.
    ORRIN_ASSIGN_OR_RETURN(files::TemporaryFile staged, create_temporary(folder, installed_path.filename().string()));
    ORRIN_TRY(copy_all(source.get(), staged, seams));

    // Verified through the descriptor that is renamed: no window between the
    // check and the rename in which the path could change.
    struct stat staged_st {};
    if (fstat(staged.fd(), &staged_st) != 0) return fail(UpdateError::os(errno));
    // Copying left the position at the end, and sha256_to_end hashes from the current position, so
    // without this it would hash nothing.
    if (lseek(staged.fd(), 0, SEEK_SET) != 0) return fail(UpdateError::os(errno));
    // The size is compared first, which spares hashing a copy of the wrong length. A failed read
    // yields no digest, which differs from the expected one and is reported as a mismatch too.
    if (static_cast<std::uint64_t>(staged_st.st_size) != release.size || sha256_to_end(staged.fd()) != release.sha256) {
        return fail(UpdateError::kit(text::kStagedFailed));
    }
    // Set before sync_fd, so the flush covers the mode as well and the file is executable as soon
    // as it has its final name.
    while (fchmod(staged.fd(), mode) != 0) {
        if (errno != EINTR) return fail(UpdateError::os(errno));
    }
    ORRIN_TRY(sync_fd(staged.fd()));
    struct stat again {};
    // Copying and hashing take time, and flock does not stop programs that ignore it, so the path
    // is compared again just before the rename. lstat also notices a link put in the file's place.
    if (lstat(installed_path.c_str(), &again) != 0) return fail(UpdateError::os(errno));
    if (!identity_of(identity.path, again).same_file(identity)) return fail(UpdateError::kit(text::kChanged));
    ORRIN_TRY(persist(staged, installed_path));

    // The AppImage is replaced from here on: a failed flush of the folder is
    // logged, not reported, so the caller keeps its pending-update record.
    UniqueFd dir(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    Status<UpdateError> flushed = dir ? Status<UpdateError>{} : fail(UpdateError::os(errno));
    // The seam stands in for the real flush and returns an errno value, 0 for success.
    if (dir && seams.flush_folder) {
        if (const int error = seams.flush_folder(dir.get()); error != 0) flushed = fail(UpdateError::os(error));
    } else if (dir) {
        flushed = sync_fd(dir.get());
    }
    if (!flushed) {
        std::fprintf(stderr, "update: flushing %s after the rename failed: %s\n", folder.c_str(),
                     flushed.error().message().c_str());
    }
    return {};
}

}  // namespace orrin::update
