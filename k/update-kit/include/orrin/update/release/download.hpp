// The release file into the per-user download folder, accepted only when its
// length and SHA-256 equal the release record: streamed to a temporary file
// beside the target, hashed while written, renamed into place once verified.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "orrin/base/error.hpp"
#include "orrin/update/error.hpp"
#include "orrin/update/http.hpp"
#include "orrin/update/release/feed.hpp"

namespace orrin::update {

// Where progress goes: `report(received, size)` at most once per the
// endpoints' progress interval after `last_report`, and always for the last
// piece. The caller sets `last_report` when its download starts.
struct ProgressSink {
    std::chrono::steady_clock::time_point last_report;
    // Owned: a sink outlives the expression that builds it.
    std::function<void(std::uint64_t received, std::uint64_t size)> report;
};

// The XDG rule: `xdg_cache_home` when non-empty and absolute, else `home`
// (when non-empty, else `passwd_home` when non-empty) joined with ".cache";
// then "brenik-software", the product id and "updates".
std::optional<std::filesystem::path> download_dir_from(std::string_view product_id, const char* xdg_cache_home,
                                                       const char* home, std::string_view passwd_home);

// The same from this process's environment and password-database entry; the
// folder is not created.
Result<std::filesystem::path, UpdateError> update_download_dir(std::string_view product_id);

// The verified file's path in the download folder (`folder`, or
// update_download_dir when none is given). A record whose file name is not a
// plain name of that folder is refused before anything is written; a body
// that falls below the endpoints' rate floor stops the download.
Result<std::filesystem::path, UpdateError> download_release(
    std::string_view product_id, const Download& release, ProgressSink& progress,
    const UpdateEndpoints& endpoints = default_endpoints(),
    const std::optional<std::filesystem::path>& folder = std::nullopt);

// True when the file (a regular file, not a symbolic link) has the record's
// size and SHA-256.
bool file_matches_release(const std::filesystem::path& path, const Download& release);

// Removes the temporaries that killed downloads left in the download folder
// (a download removes them too, before it starts); every failure is ignored.
void remove_stale_download_temporaries(std::string_view product_id,
                                       const std::optional<std::filesystem::path>& folder = std::nullopt);

// Deletes the installed release's file from the download folder; every failure
// is ignored.
void remove_installed_download(std::string_view product_id, std::string_view version, ReleasePlatform platform,
                               const std::optional<std::filesystem::path>& folder = std::nullopt);

}  // namespace orrin::update
