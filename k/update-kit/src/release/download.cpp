/*
 * Puts a release file into a product's download folder and gives it its final name once its size
 * and SHA-256 match the release record. The download holds a lock file for its whole run, so two
 * runs cannot work in one folder at once. A file that already matches is returned without a
 * request; otherwise the body streams into a temporary and is hashed as it is written. The cleanup
 * functions at the end clear leftovers and report no errors.
 */
#include "orrin/update/release/download.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

#include "orrin/base/format.hpp"
#include "orrin/update/files.hpp"
#include "orrin/update/semver.hpp"
#include "platform/account.hpp"
#include "platform/sha256.hpp"

namespace orrin::update {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::string_view kLockName = "download.lock";

// A name of the folder itself: no separator or NUL, so that joining it to the
// folder stays inside it, and neither hidden (".", "..", temporaries) nor the
// lock file.
bool plain_file_name(std::string_view name) {
    return !name.empty() && !name.starts_with('.') && name != kLockName && name.find('/') == std::string_view::npos &&
           name.find('\0') == std::string_view::npos;
}

// Every temporary in the download folder is a release of the kit's.
void remove_stale_downloads(const std::filesystem::path& dir) {
    files::remove_stale_temporaries(dir, [](std::string_view) { return true; });
}

Result<std::filesystem::path, UpdateError> folder_for(std::string_view product_id,
                                                      const std::optional<std::filesystem::path>& folder) {
    // A folder given by the caller is used as it stands, with no product subfolder added.
    if (folder) return *folder;
    return update_download_dir(product_id);
}

}  // namespace

std::optional<std::filesystem::path> download_dir_from(std::string_view product_id, const char* xdg_cache_home,
                                                       const char* home, std::string_view passwd_home_dir) {
    auto cache = xdg_base_dir(xdg_cache_home, home, passwd_home_dir, ".cache");
    if (!cache) return std::nullopt;
    return *cache / "brenik-software" / product_id / "updates";
}

Result<std::filesystem::path, UpdateError> update_download_dir(std::string_view product_id) {
    const ProcessHomes homes = process_homes("XDG_CACHE_HOME");
    auto dir = download_dir_from(product_id, homes.xdg_value, homes.home, homes.passwd_home_dir);
    if (!dir) return fail(UpdateError::kit(text::kNoCacheDir));
    return *std::move(dir);
}

bool file_matches_release(const std::filesystem::path& path, const Download& release) {
    struct stat st {};
    // lstat judges the entry itself, so a symbolic link fails even if it points at a matching
    // file. The size test spares hashing a file that cannot match.
    if (lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) ||
        static_cast<std::uint64_t>(st.st_size) != release.size) {
        return false;
    }
    // The entry may have been replaced since lstat; O_NOFOLLOW makes open fail if it is a link by
    // now.
    UniqueFd file(open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    if (!file) return false;
    return sha256_to_end(file.get()) == release.sha256;
}

Result<std::filesystem::path, UpdateError> download_release(std::string_view product_id, const Download& release,
                                                            ProgressSink& progress, const UpdateEndpoints& endpoints,
                                                            const std::optional<std::filesystem::path>& folder) {
    // Only a record that skipped validate_release can name another place; it
    // is refused before anything is created.
    if (!plain_file_name(release.file_name)) return fail(UpdateError::kit(text::kBadFileName));
    ORRIN_ASSIGN_OR_RETURN(const std::filesystem::path dir, folder_for(product_id, folder));
    ORRIN_ASSIGN_OR_RETURN(UpdateClient client, build_update_client(endpoints));
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (ec) return fail(UpdateError::os(ec.value()));
    const std::filesystem::path lock_path = dir / kLockName;
    // The lock belongs to this descriptor and lasts until the function returns. The file itself
    // stays in the folder, which is why plain_file_name refuses its name for a release.
    UniqueFd lock(open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666));
    if (!lock) return fail(UpdateError::os(errno));
    if (flock(lock.get(), LOCK_EX | LOCK_NB) != 0) return fail(UpdateError::kit(text::kDownloadLocked));
    // Needs the lock: without it, this could delete the temporary of another download_release call
    // still writing here.
    remove_stale_downloads(dir);

    const std::filesystem::path target = dir / release.file_name;
    if (file_matches_release(target, release)) return target;

    ORRIN_ASSIGN_OR_RETURN(files::TemporaryFile temp, create_temporary(dir, release.file_name));
    Sha256 sha;
    std::uint64_t received = 0;
    auto got = client.get(
        release.url, std::nullopt,
        [&](const ResponseHead& head) -> Status<UpdateError> {
            // A response without a length passes; the byte count below then decides.
            if (head.status != 200 || (head.content_length && *head.content_length != release.size)) {
                return fail(UpdateError::kit(text::kUnexpectedResponse));
            }
            return {};
        },
        [&](std::span<const char> piece) -> Status<UpdateError> {
            // Subtracting cannot wrap, because received never exceeds release.size. With size 100
            // and 90 received, a piece of 10 passes and one of 11 is refused before it is written.
            if (piece.size() > release.size - received) return fail(UpdateError::kit(text::kTooLarge));
            received += piece.size();
            ORRIN_TRY(write_all(temp, piece.data(), piece.size()));
            sha.update(piece.data(), piece.size());
            const auto now = Clock::now();
            // The last piece is reported regardless of the interval, so progress ends at the full
            // size.
            if (received == release.size || now - progress.last_report >= endpoints.progress_interval) {
                progress.report(received, release.size);
                progress.last_report = now;
            }
            return {};
        },
        RateFloor{endpoints.download_grace, endpoints.download_min_rate});
    ORRIN_TRY(std::move(got));
    if (received != release.size || sha.finish() != release.sha256) {
        return fail(UpdateError::kit(text::kDigestMismatch));
    }
    // The contents are synced before persist gives them the final name, so that a crash does not
    // leave that name on incomplete data.
    ORRIN_TRY(sync_fd(temp.fd()));
    ORRIN_TRY(persist(temp, target));
    return target;
}

void remove_stale_download_temporaries(std::string_view product_id,
                                       const std::optional<std::filesystem::path>& folder) {
    if (const auto dir = folder_for(product_id, folder)) remove_stale_downloads(*dir);
}

void remove_installed_download(std::string_view product_id, std::string_view version, ReleasePlatform platform,
                               const std::optional<std::filesystem::path>& folder) {
    const auto dir = folder_for(product_id, folder);
    const auto v = parse_semver(version);
    if (!dir || !v) return;
    std::error_code ignored;
    // The name is rebuilt from the version with the function validate_release uses to check file
    // names, so both agree on the file.
    std::filesystem::remove(*dir / release_file_name(product_id, *v, platform), ignored);
}

}  // namespace orrin::update
