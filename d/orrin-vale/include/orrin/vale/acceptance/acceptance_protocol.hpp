// What every acceptance area shares: the new folder, the artifact writes and
// their digests, the create and replay records, and the capped reads of a
// replay. The folder and all it holds are outside input.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "orrin/base/error.hpp"
#include "orrin/json/document.hpp"
#include "orrin/service/performance/artifact_files.hpp"
#include "orrin/service/playback/engine/error.hpp"
#include "orrin/vale/acceptance/acceptance_outputs.hpp"

namespace orrin::vale::app {

using AcceptanceStatus = Status<service::BoxedError>;

// An area's refusal in its own words.
inline service::BoxedError acceptance_error(std::string_view text) {
    return service::BoxedError::text(std::string(text));
}
// A driver step's failure as the area's refusal.
inline AcceptanceStatus acceptance_step(Status<std::string> status) {
    ORRIN_TRY_WITH(std::move(status), service::BoxedError::text);
    return {};
}

// Read caps of a replay, by artifact kind.
inline constexpr std::size_t kCreateRecordCap = std::size_t{1} << 20;
inline constexpr std::size_t kPatchArtifactCap = 67'108'864;
inline constexpr std::size_t kPresetArtifactCap = 134'217'728;
inline constexpr std::size_t kProjectArtifactCap = 269'484'032;

// One record value: null, a boolean, an exact integer, a binary64 (a value
// that is not finite is written as null) or a text.
using RecordValue = std::variant<std::monostate, bool, std::uint64_t, std::int64_t, double, std::string>;
// Sorted by key bytes, whatever order the area inserts in.
using AcceptanceRecord = std::map<std::string, RecordValue, std::less<>>;

// One directory creation of exactly `dir`, 0777 before the umask; no parents.
AcceptanceStatus make_acceptance_folder(const std::filesystem::path& dir);
// The folder made, then its canonical absolute form.
Result<std::filesystem::path, service::BoxedError> make_canonical_acceptance_folder(const std::filesystem::path& dir);

// Nothing at all at `path`, not even a link: a name the run makes itself or
// needs a write to fail at. Otherwise "File exists" with the path.
AcceptanceStatus require_absent(const std::filesystem::path& path);
// Nothing at `path`, or a folder of its own there (no link); otherwise
// "Not a directory" with the path.
AcceptanceStatus require_folder_if_present(const std::filesystem::path& path);
// Nothing at `path`, or a regular file there (no link); otherwise "Not a
// regular file" with the path.
AcceptanceStatus require_file_if_present(const std::filesystem::path& path);

// A whole-file write (the folder's temporary renamed over the name).
AcceptanceStatus write_acceptance_artifact(const std::filesystem::path& path, std::string_view bytes);
// Interleaved stereo samples as a 32-bit float WAV at `rate`, written the same way.
AcceptanceStatus write_acceptance_wav(const std::filesystem::path& path, std::uint32_t rate,
                                      std::span<const float> samples);
// Little-endian binary32 samples, interleaved; the digest of those bytes.
Result<std::string, service::BoxedError> write_performance_pcm(const std::filesystem::path& path,
                                                               std::span<const float> samples);
using service::pcm_le_bytes;

// The two layouts of a record.
std::string record_pretty(const AcceptanceRecord& record);
std::string record_compact(const AcceptanceRecord& record);
// Pretty to `path`, then compact and one line feed to `out`.
AcceptanceStatus publish_record(const std::filesystem::path& path, const AcceptanceRecord& record,
                                std::FILE* out = stdout);

// The whole regular file under `cap`; a FIFO, a device or a larger file fails
// with an "Io" error that names the path and the reason.
Result<std::string, service::BoxedError> read_acceptance_file(const std::filesystem::path& path, std::size_t cap);

// A replay's view of "create.json": a root that is not an object reads every
// key as null.
class CreateRecord {
public:
    static Result<CreateRecord, service::BoxedError> read(const std::filesystem::path& dir);
    static Result<CreateRecord, service::BoxedError> parse(std::string_view text);

    // The member, or a null.
    RecordValue value(std::string_view key) const;
    std::optional<std::string_view> text(std::string_view key) const;
    // The member as read, for nested values; none for a missing key.
    std::optional<json::Value> member(std::string_view key) const;
    // A missing key or a value that is not text is unequal.
    bool digest_matches(std::string_view key, std::string_view bytes) const;
    // `message` as the error unless the digest matches.
    AcceptanceStatus check_digest(std::string_view key, std::string_view bytes, std::string_view message) const;

private:
    explicit CreateRecord(json::Document doc) : doc_(std::move(doc)) {}
    json::Document doc_;
};

}  // namespace orrin::vale::app
