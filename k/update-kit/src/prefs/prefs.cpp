/*
 * Keeps a small JSON record of the automatic-check setting, the time of the last check and the
 * version of an installed update that is still pending. Reads take no lock, because writers
 * replace the record by rename and a reader sees either the old or the new one. Every change goes
 * through locked_update, which reads the record again under an exclusive lock before applying a
 * callback, so concurrent instances do not overwrite each other's fields. Public functions first
 * turn a PrefsLocation into a path, and load_update_prefs also drops a pending version once the
 * running one has reached it.
 */
#include "orrin/update/prefs/prefs.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "orrin/base/files/read.hpp"
#include "orrin/json/json.hpp"
#include "orrin/update/files.hpp"
#include "orrin/update/semver.hpp"
#include "platform/account.hpp"

namespace orrin::update {
namespace {

// The order is significant: parse_update_prefs switches on the field's index, 0 for automatic, 1
// for last_check and the rest for pending.
constexpr json::Field kPrefsFields[] = {{"automatic"}, {"last_check"}, {"pending", false}};
constexpr json::Record kPrefsRecord{"struct Prefs", kPrefsFields, true};

constexpr std::uint64_t kDay = 86'400;

Result<std::filesystem::path, UpdateError> resolve(const PrefsLocation& where) {
    if (where.path) return *where.path;
    return update_prefs_path(where.product_id);
}

// The record is a few dozen bytes; anything past this is not one.
constexpr std::size_t kMaxPrefsBytes = 64 * 1024;

// Never waits on what is not a regular file (a FIFO would block the GUI
// thread, which reads the file at start-up) nor reads past the limit (a link
// to /dev/zero, a huge file).
Result<std::string, UpdateError> read_whole(const std::filesystem::path& path, bool& missing) {
    auto bytes = files::read_limited(path, kMaxPrefsBytes);
    if (bytes) return std::move(*bytes);
    switch (bytes.error().kind) {
        case files::LimitedReadError::Kind::NotRegular: return fail(UpdateError::kit(text::kPrefsNotRegular));
        case files::LimitedReadError::Kind::TooLarge: return fail(UpdateError::kit(text::kPrefsTooLarge));
        case files::LimitedReadError::Kind::Os: break;
    }
    // A missing file is reported through the flag and not as an error. The empty string alone
    // would not do, since an existing empty file must still go to the parser.
    if (bytes.error().os_error == ENOENT) {
        missing = true;
        return std::string();
    }
    return fail(UpdateError::os(bytes.error().os_error));
}

// The common protocol of every change: folder, lock file, exclusive flock,
// fresh read, change, temporary file flushed and renamed over the record. The
// temporary file is declared after the lock, so it is closed (or removed) first.
Result<Prefs, UpdateError> locked_update(const std::filesystem::path& file, FunctionRef<void(Prefs&)> change) {
    const std::filesystem::path folder = file.parent_path();
    // A bare file name has no parent folder to hold the lock and the temporary file, so it is
    // refused.
    if (folder.empty()) return fail(UpdateError::kit(text::kInvalidSettingsDir));
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec) return fail(UpdateError::os(ec.value()));
    // The lock lives in a file of its own because the record is replaced by rename. A lock on the
    // record would stay with the old inode, and a process opening the new one would not be held up
    // by it.
    UniqueFd lock(open((folder / "updates.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666));
    if (!lock) return fail(UpdateError::os(errno));
    // Waits until the other holder closes its descriptor; a signal only restarts the wait.
    while (flock(lock.get(), LOCK_EX) != 0) {
        if (errno != EINTR) return fail(UpdateError::os(errno));
    }
    // Has to follow the lock, or a change made while waiting would be lost. A record that cannot
    // be read or parsed ends the call here, so it is not overwritten with defaults.
    ORRIN_ASSIGN_OR_RETURN(Prefs prefs, read_update_prefs(file));
    // The callback runs with the lock held and must not start another locked update in the same
    // folder: that call would open its own descriptor and wait for this one forever.
    change(prefs);
    ORRIN_ASSIGN_OR_RETURN(files::TemporaryFile temporary, create_temporary(folder, file.filename().string()));
    ORRIN_ASSIGN_OR_RETURN(const std::string text, write_update_prefs_json(prefs));
    ORRIN_TRY(write_all(temporary, text.data(), text.size()));
    // The data is flushed before the rename, so that a crash does not leave the record's name on a
    // file whose contents never reached the disk.
    ORRIN_TRY(sync_fd(temporary.fd()));
    ORRIN_TRY(persist(temporary, file));
    return prefs;
}

}  // namespace

std::uint64_t unix_seconds(std::chrono::system_clock::time_point at) noexcept {
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(at.time_since_epoch()).count();
    // Times before 1970 become 0, where the plain cast would turn them into huge values.
    return seconds < 0 ? 0 : static_cast<std::uint64_t>(seconds);
}

std::uint64_t unix_now_seconds() noexcept { return unix_seconds(std::chrono::system_clock::now()); }

std::optional<std::filesystem::path> update_prefs_path_from(std::string_view product_id, const char* xdg_config_home,
                                                            const char* home, std::string_view passwd_home_dir) {
    auto config = xdg_base_dir(xdg_config_home, home, passwd_home_dir, ".config");
    if (!config) return std::nullopt;
    return *config / "brenik-software" / product_id / "updates.json";
}

Result<std::filesystem::path, UpdateError> update_prefs_path(std::string_view product_id) {
    const ProcessHomes homes = process_homes("XDG_CONFIG_HOME");
    auto path = update_prefs_path_from(product_id, homes.xdg_value, homes.home, homes.passwd_home_dir);
    if (!path) return fail(UpdateError::kit(text::kNoConfigDir));
    return *std::move(path);
}

Result<std::string, UpdateError> write_update_prefs_json(const Prefs& prefs) {
    json::Writer w(json::Layout::Compact);
    w.begin_object();
    w.key("automatic");
    w.boolean(prefs.automatic);
    w.key("last_check");
    w.unsigned_integer(prefs.last_check);
    w.key("pending");
    if (prefs.pending) {
        w.string(*prefs.pending);
    } else {
        w.null();
    }
    w.end_object();
    auto text = std::move(w).finish();
    if (!text) return fail(UpdateError::kit(text.error().message()));
    return std::move(*text);
}

Result<Prefs, UpdateError> parse_update_prefs(std::string_view text) {
    auto read = [&]() -> Result<Prefs, json::Error> {
        ORRIN_ASSIGN_OR_RETURN(const json::Document doc, json::Document::parse(text));
        Prefs p;
        p.automatic = false;
        ORRIN_TRY(json::read_record(doc.root(), kPrefsRecord,
                                    [&](std::size_t field, const json::Value& v) -> Status<json::Error> {
                                        switch (field) {
                                            case 0: return json::store(p.automatic, json::read_bool(v));
                                            case 1: return json::store(p.last_check, json::read_u64(v));
                                            default:
                                                // The writer stores null when nothing is pending, so
                                                // null reads back as an empty optional.
                                                if (v.is_null()) {
                                                    p.pending.reset();
                                                    return {};
                                                }
                                                p.pending.emplace();
                                                return json::store(*p.pending, json::read_string(v));
                                        }
                                    }));
        return p;
    };
    auto prefs = read();
    if (!prefs) return fail(UpdateError::kit(prefs.error().message()));
    return std::move(*prefs);
}

Result<Prefs, UpdateError> read_update_prefs(const std::filesystem::path& path) {
    bool missing = false;
    ORRIN_ASSIGN_OR_RETURN(const std::string text, read_whole(path, missing));
    // No file yet means default preferences, while an unreadable or malformed one is an error for
    // the caller.
    if (missing) return Prefs{};
    return parse_update_prefs(text);
}

void remove_stale_prefs_temporaries(const PrefsLocation& where) {
    // Cleanup is best effort: a location that does not resolve is passed over silently.
    const auto file = resolve(where);
    if (file && file->has_parent_path())
        files::remove_stale_temporaries_of(file->parent_path(), file->filename().string());
}

Result<LoadedPrefs, UpdateError> load_update_prefs(const PrefsLocation& where, std::string_view running_version) {
    ORRIN_ASSIGN_OR_RETURN(const std::filesystem::path file, resolve(where));
    ORRIN_ASSIGN_OR_RETURN(Prefs read, read_update_prefs(file));
    if (!read.pending) return LoadedPrefs{std::move(read), std::nullopt};
    const auto pending = parse_semver(*read.pending);
    const auto running = parse_semver(running_version);
    // The record stays as it is while the running version is older or either version does not
    // parse. With 1.3.0 pending, running 1.2.0 keeps it, while 1.3.0 or 1.4.0 goes on to clear it.
    // Build metadata counts too: 1.3.0+1 does not satisfy a pending 1.3.0+2.
    if (!pending || !running || compare_versions(*running, *pending) < 0) {
        return LoadedPrefs{std::move(read), std::nullopt};
    }
    // Remembers what the unlocked read found, for comparison with the fresh record under the lock.
    // It is also returned to tell the caller which version was reached, even if another instance
    // has changed the record since.
    const std::optional<std::string> seen = read.pending;
    ORRIN_ASSIGN_OR_RETURN(Prefs written, locked_update(file, [&](Prefs& p) {
                               // Another instance may have recorded a newer install meanwhile.
                               if (p.pending == seen) p.pending.reset();
                           }));
    return LoadedPrefs{std::move(written), seen};
}

// Decides whether a check is due and stamps it under one lock, so two instances starting together
// cannot both claim the same automatic check.
Result<ClaimedCheck, UpdateError> claim_update_check(const PrefsLocation& where, bool automatic, WallClock now) {
    ORRIN_ASSIGN_OR_RETURN(const std::filesystem::path file, resolve(where));
    bool due = false;
    ORRIN_ASSIGN_OR_RETURN(Prefs written, locked_update(file, [&](Prefs& p) {
                               // The clock is read inside the callback, after any wait for the
                               // lock, so the time is not older than the wait.
                               const std::uint64_t t = now();
                               if (!automatic) {
                                   due = true;
                               } else if (!p.automatic) {
                                   due = false;
                               } else if (t < p.last_check) {
                                   // The clock was set back or the stored time lies in the future.
                                   // Counting this as due avoids the unsigned subtraction below
                                   // wrapping, and replaces the odd time with the current one.
                                   due = true;
                               } else {
                                   // With a last check at 1,000, a time of 87,399 is too early and
                                   // 87,400 is due.
                                   due = t - p.last_check >= kDay;
                               }
                               // Records the claim and not its outcome: a check that fails
                               // afterwards still holds off automatic ones for a day.
                               if (due) p.last_check = t;
                           }));
    return ClaimedCheck{std::move(written), due};
}

Result<Prefs, UpdateError> record_pending_update(const PrefsLocation& where, std::string_view version) {
    ORRIN_ASSIGN_OR_RETURN(const std::filesystem::path file, resolve(where));
    // Replaces whatever was pending. The text is not parsed here, and one that is no valid version
    // stays pending when loaded.
    return locked_update(file, [&](Prefs& p) { p.pending = std::string(version); });
}

Result<Prefs, UpdateError> clear_pending_update(const PrefsLocation& where, std::string_view version) {
    ORRIN_ASSIGN_OR_RETURN(const std::filesystem::path file, resolve(where));
    return locked_update(file, [&](Prefs& p) {
        // Compares the exact text, so a different version recorded by another instance survives.
        if (p.pending && *p.pending == version) p.pending.reset();
    });
}

Result<Prefs, UpdateError> set_automatic_checks(const PrefsLocation& where, bool automatic) {
    ORRIN_ASSIGN_OR_RETURN(const std::filesystem::path file, resolve(where));
    return locked_update(file, [&](Prefs& p) { p.automatic = automatic; });
}

}  // namespace orrin::update
