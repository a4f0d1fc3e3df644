// In-place replacement of the running AppImage: its identity is taken once at
// start-up; an installation stages the downloaded file beside it, verifies the
// staged copy and swaps it in with one rename. Nothing downloaded is ever run.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "orrin/base/error.hpp"
#include "orrin/update/error.hpp"
#include "orrin/update/files.hpp"
#include "orrin/update/release/feed.hpp"

namespace orrin::update {

struct AppImageIdentity {
    std::string path;  // the value of APPIMAGE, unchanged
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::uint64_t size = 0;
    std::int64_t modified_seconds = 0;
    std::int64_t modified_nanoseconds = 0;

    // The five numbers; the path is not compared.
    bool same_file(const AppImageIdentity& other) const noexcept {
        return device == other.device && inode == other.inode && size == other.size &&
               modified_seconds == other.modified_seconds && modified_nanoseconds == other.modified_nanoseconds;
    }
};

AppImageIdentity identity_of(std::string path, const struct stat& st);

// Opens `path` (a regular file, not a symbolic link) read-only when it carries
// the ELF and AppImage type 2 magics; positioned at its start.
Result<UniqueFd, UpdateError> open_appimage(const std::filesystem::path& path);

// The start-up test without the process around it: the APPIMAGE and APPDIR
// values (null when unset), the process's own executable, and how the AppImage
// is opened and its metadata read (open_appimage and fstat in the product).
using AppImageStat = std::optional<struct stat> (*)(const std::string& path);
std::optional<AppImageIdentity> stage_appimage_from(const char* appimage, const char* appdir,
                                                    const std::optional<std::filesystem::path>& executable,
                                                    AppImageStat stat_appimage);

// The product's metadata reader: open_appimage, then fstat.
std::optional<struct stat> appimage_metadata(const std::string& path);

// From this process's environment and /proc/self/exe.
std::optional<AppImageIdentity> stage_appimage();

// Removes the staged copies that killed installations left beside the
// installed AppImage (an installation removes them too); failures are ignored.
void remove_stale_staged_appimages(const AppImageIdentity& identity);

// Test seams of an installation; the product passes none.
struct InstallSeams {
    // Called after each copied block of the staged file.
    std::function<void()> after_copy_block;
    // Replaces the flush of the folder after the rename (returns 0 or an errno).
    std::function<int(int folder_fd)> flush_folder;
};

Status<UpdateError> install_release(const std::optional<AppImageIdentity>& identity,
                                    const std::filesystem::path& downloaded, const Download& release,
                                    const InstallSeams& seams = {});

Status<UpdateError> verify_staged_appimage(const AppImageIdentity& identity, const std::filesystem::path& downloaded,
                                           const Download& release, const InstallSeams& seams = {});

}  // namespace orrin::update
