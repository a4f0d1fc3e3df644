// The kit's per-user preferences: whether the daily check is on, when a check
// was last claimed and which installed version is not yet seen running. Every
// change is made under an exclusive flock on "updates.lock" beside the file and
// written through a temporary file renamed over it, so several running
// instances share the file safely.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "orrin/base/error.hpp"
#include "orrin/base/function_ref.hpp"
#include "orrin/update/error.hpp"

namespace orrin::update {

struct Prefs {
    bool automatic = true;
    std::uint64_t last_check = 0;  // Unix seconds; 0 = never
    std::optional<std::string> pending;
    friend bool operator==(const Prefs&, const Prefs&) = default;
};

// Where the file is: an explicit path, else the product id's file by the XDG
// rules. Every operation resolves it first.
struct PrefsLocation {
    std::string_view product_id;
    std::optional<std::filesystem::path> path;
};

// Seconds since the Unix epoch, truncated; a time before 1970 reads 0.
std::uint64_t unix_seconds(std::chrono::system_clock::time_point at) noexcept;
std::uint64_t unix_now_seconds() noexcept;

using WallClock = FunctionRef<std::uint64_t()>;

// The XDG rule: `xdg_config_home` when it begins with "/", else `home` (when
// non-empty, else `passwd_home` when non-empty) joined with ".config"; then
// "brenik-software", the product id and "updates.json".
std::optional<std::filesystem::path> update_prefs_path_from(std::string_view product_id, const char* xdg_config_home,
                                                            const char* home, std::string_view passwd_home);
// The same from this process's environment and account entry.
Result<std::filesystem::path, UpdateError> update_prefs_path(std::string_view product_id);

// The compact form: {"automatic":…,"last_check":…,"pending":…}.
Result<std::string, UpdateError> write_update_prefs_json(const Prefs& prefs);
// The lenient reader: any key order, unknown keys skipped, repeated keys
// refused, the array form accepted, "pending" missing or null = absent.
Result<Prefs, UpdateError> parse_update_prefs(std::string_view json);
// The file without locking; a missing file gives the defaults.
Result<Prefs, UpdateError> read_update_prefs(const std::filesystem::path& path);

// Removes the temporaries that killed writes of the file left beside it (each
// change removes them too); every failure is ignored.
void remove_stale_prefs_temporaries(const PrefsLocation& where);

struct LoadedPrefs {
    Prefs prefs;
    // The pending version found installed or obsolete and cleared.
    std::optional<std::string> stale;
};

// Reads the record; when the running version is not older than the pending
// one, clears it under the lock and reports it stale.
Result<LoadedPrefs, UpdateError> load_update_prefs(const PrefsLocation& where, std::string_view running_version);

struct ClaimedCheck {
    Prefs prefs;
    bool due = false;
};

// A manual check is always due; an automatic one when the switch is on and 24
// hours have passed since the stamp (or the stamp lies in the future). A due
// claim stamps the current time.
Result<ClaimedCheck, UpdateError> claim_update_check(const PrefsLocation& where, bool automatic, WallClock now);

Result<Prefs, UpdateError> record_pending_update(const PrefsLocation& where, std::string_view version);
// Clears `pending` when it equals `version` byte for byte; rewrites the file either way.
Result<Prefs, UpdateError> clear_pending_update(const PrefsLocation& where, std::string_view version);
Result<Prefs, UpdateError> set_automatic_checks(const PrefsLocation& where, bool automatic);

}  // namespace orrin::update
