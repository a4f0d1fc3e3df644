/*
 * Prepares the folders and files of an acceptance run and turns flat key/value records into JSON
 * and back. On the way out a record is serialised, saved as an artifact and echoed as one compact
 * line; on the way in a capped file read feeds a JSON parse, and the parsed document then answers
 * typed lookups by key. Failures travel back as BoxedError values, and those from file system
 * calls here name the path concerned. The path checks look at an entry itself without following
 * symbolic links.
 */
#include <sys/stat.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <utility>

#include "orrin/codec/audio/wav.hpp"
#include "orrin/json/writer.hpp"
#include "orrin/service/cli/output.hpp"
#include "orrin/service/performance/artifact_files.hpp"
#include "orrin/service/performance/sound_files.hpp"
#include "orrin/service/performance/writers.hpp"
#include "orrin/service/timed_input/digest.hpp"
#include "orrin/vale/acceptance/acceptance_protocol.hpp"

namespace orrin::vale::app {

namespace fs = std::filesystem;
using service::BoxedError;

namespace {

// The error number is passed by value so callers capture errno at the call, before the string
// building here can overwrite it.
BoxedError folder_error(const fs::path& path, int error) {
    return service::kind_error("Io", service::os_error_text(error) + " at path \"" + path.string() + "\"");
}

// Picks the JSON form from the alternative the variant holds. The final branch takes whatever is
// left as text, so a new non-text alternative in RecordValue needs its own branch above it.
void write_record_value(json::Writer& w, const RecordValue& value) {
    std::visit(
        [&](const auto& v) {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, std::monostate>) {
                w.null();
            } else if constexpr (std::is_same_v<T, bool>) {
                w.boolean(v);
            } else if constexpr (std::is_same_v<T, std::uint64_t>) {
                w.unsigned_integer(v);
            } else if constexpr (std::is_same_v<T, std::int64_t>) {
                w.signed_integer(v);
            } else if constexpr (std::is_same_v<T, double>) {
                // JSON has no NaN or infinity, so such a double is written as null and reads back
                // as an empty value, not as a number.
                if (std::isfinite(v)) {
                    w.f64(v);
                } else {
                    w.null();
                }
            } else {
                w.string(v);
            }
        },
        value);
}

Result<std::string, BoxedError> record_text(const AcceptanceRecord& record, json::Layout layout) {
    json::Writer w(layout);
    w.begin_object();
    for (const auto& [key, value] : record) {
        w.key(key);
        write_record_value(w, value);
    }
    w.end_object();
    ORRIN_ASSIGN_OR_RETURN_WITH(std::string text, std::move(w).finish(),
                                [](const json::Error& e) { return service::kind_error("Json", e.message()); });
    return text;
}

// Inverse of write_record_value, except that JSON does not keep the C++ integer type: a
// non-negative int64 comes back as uint64. Null, arrays and objects all become the empty value.
RecordValue read_record_value(const json::Value& v) {
    switch (v.kind()) {
        case json::Kind::Boolean: return v.boolean();
        case json::Kind::String: return std::string(v.string());
        case json::Kind::Number: {
            const std::string_view raw = v.raw();
            if (v.is_integer()) {
                // The sign picks the type: -5 becomes int64 -5 and 5 becomes uint64 5. An integer
                // outside the chosen range, such as 18446744073709551616, makes from_chars report
                // an error and falls through to the double below, which may lose digits.
                if (raw.starts_with('-')) {
                    std::int64_t i = 0;
                    if (std::from_chars(raw.data(), raw.data() + raw.size(), i).ec == std::errc{}) return i;
                } else {
                    std::uint64_t u = 0;
                    if (std::from_chars(raw.data(), raw.data() + raw.size(), u).ec == std::errc{}) return u;
                }
            }
            return v.number();
        }
        default: return std::monostate{};
    }
}

}  // namespace

// Makes one level only: the parent must exist, and a folder already there is an error (EEXIST), so
// success means this call created it. The process umask narrows the 0777 mode.
AcceptanceStatus make_acceptance_folder(const fs::path& dir) {
    if (::mkdir(dir.c_str(), 0777) != 0) return fail(folder_error(dir, errno));
    return {};
}

// The folder is created first because fs::canonical resolves only paths that exist. If resolving
// fails, the new folder stays on disk.
Result<fs::path, BoxedError> make_canonical_acceptance_folder(const fs::path& dir) {
    ORRIN_TRY(make_acceptance_folder(dir));
    std::error_code ec;
    fs::path canonical = fs::canonical(dir, ec);
    if (ec) return fail(folder_error(dir, ec.value()));
    return canonical;
}

// Using lstat means a dangling symbolic link still counts as present. Only ENOENT proves absence;
// another failure, such as a denied search permission, is reported instead of being taken as
// absent.
AcceptanceStatus require_absent(const fs::path& path) {
    struct ::stat info {};
    if (::lstat(path.c_str(), &info) == 0) return fail(folder_error(path, EEXIST));
    if (errno != ENOENT) return fail(folder_error(path, errno));
    return {};
}

// An absent path is a success. A symbolic link is refused with ENOTDIR even when it leads to a
// folder, because lstat describes the link.
AcceptanceStatus require_folder_if_present(const fs::path& path) {
    struct ::stat info {};
    if (::lstat(path.c_str(), &info) != 0)
        return errno == ENOENT ? AcceptanceStatus{} : fail(folder_error(path, errno));
    if (!S_ISDIR(info.st_mode)) return fail(folder_error(path, ENOTDIR));
    return {};
}

AcceptanceStatus require_file_if_present(const fs::path& path) {
    struct ::stat info {};
    if (::lstat(path.c_str(), &info) != 0)
        return errno == ENOENT ? AcceptanceStatus{} : fail(folder_error(path, errno));
    // No errno value says "not a regular file", hence the separate message. Links, folders,
    // sockets and devices all end here.
    if (!S_ISREG(info.st_mode)) {
        return fail(service::kind_error("Io", "Not a regular file at path \"" + path.string() + "\""));
    }
    return {};
}

AcceptanceStatus write_acceptance_artifact(const fs::path& path, std::string_view bytes) {
    const std::span<const std::uint8_t> span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    ORRIN_TRY_WITH(service::write_artifact_file(path, span),
                   [](const std::string& e) { return service::kind_error("Io", e); });
    return {};
}

// The channel count is fixed at two, so the span must hold stereo samples. They are copied into
// the buffer before writing.
AcceptanceStatus write_acceptance_wav(const fs::path& path, std::uint32_t rate, std::span<const float> samples) {
    const pcm::PcmBuffer buffer = pcm::PcmBuffer::with_channels(2, rate, {samples.begin(), samples.end()});
    ORRIN_TRY_WITH(codec::write_wav_f32(path, buffer, codec::LinkAtPath::Replace),
                   [](const codec::CodecError& e) { return service::kind_error("Io", error_message(e)); });
    return {};
}

// The digest covers the very bytes handed to the writer; the file is not read back. A failed write
// returns before any digest is made.
Result<std::string, BoxedError> write_performance_pcm(const fs::path& path, std::span<const float> samples) {
    const std::string bytes = pcm_le_bytes(samples);
    ORRIN_TRY(write_acceptance_artifact(path, bytes));
    return service::sha256_hex(bytes);
}

// Turns a serialisation error into an empty string. Code that must report the error calls
// record_text directly, as publish_record does.
std::string record_pretty(const AcceptanceRecord& record) {
    auto text = record_text(record, json::Layout::Pretty);
    // Keys are texts of this system and values are finite or null: the writer cannot refuse.
    return text ? std::move(*text) : std::string();
}

std::string record_compact(const AcceptanceRecord& record) {
    auto text = record_text(record, json::Layout::Compact);
    return text ? std::move(*text) : std::string();
}

// Both texts are built before anything is written, so a serialisation error leaves neither a file
// nor output. The file goes first: a line on the stream therefore means the artifact write had
// already succeeded.
AcceptanceStatus publish_record(const fs::path& path, const AcceptanceRecord& record, std::FILE* out) {
    ORRIN_ASSIGN_OR_RETURN(const std::string pretty, record_text(record, json::Layout::Pretty));
    ORRIN_ASSIGN_OR_RETURN(const std::string compact, record_text(record, json::Layout::Compact));
    ORRIN_TRY(write_acceptance_artifact(path, pretty));
    return service::write_output(out, compact + "\n");
}

Result<std::string, BoxedError> read_acceptance_file(const fs::path& path, std::size_t cap) {
    return service::read_artifact_file(path, cap);
}

// The cap bounds how much is read from the folder's record before parsing begins.
Result<CreateRecord, BoxedError> CreateRecord::read(const fs::path& dir) {
    ORRIN_ASSIGN_OR_RETURN(std::string text, read_acceptance_file(dir / out::kCreateRecord, kCreateRecordCap));
    return parse(std::move(text));
}

Result<CreateRecord, BoxedError> CreateRecord::parse(std::string_view text) {
    ORRIN_ASSIGN_OR_RETURN_WITH(json::Document doc, json::Document::parse(text),
                                [](const json::Error& e) { return service::kind_error("Json", e.message()); });
    return CreateRecord(std::move(doc));
}

// A missing key and a JSON null both give the empty value, so this cannot tell them apart.
RecordValue CreateRecord::value(std::string_view key) const {
    const std::optional<json::Value> found = member(key);
    if (!found) return std::monostate{};
    return read_record_value(*found);
}

// Unlike value, this does no conversion: a number or boolean under the key yields nothing, just as
// a missing key does.
std::optional<std::string_view> CreateRecord::text(std::string_view key) const {
    const std::optional<json::Value> found = member(key);
    if (!found || !found->is_string()) return std::nullopt;
    return found->string();
}

// The root type is tested here and not in parse, so a valid document such as [1] parses without
// error and then behaves as if it had no keys.
std::optional<json::Value> CreateRecord::member(std::string_view key) const {
    const json::Value root = doc_.root();
    if (!root.is_object()) return std::nullopt;
    return root.find(key);
}

// The comparison is exact text, so the stored digest must have the same letter case as sha256_hex
// produces. A missing or non-text entry counts as a mismatch.
bool CreateRecord::digest_matches(std::string_view key, std::string_view bytes) const {
    const std::optional<std::string_view> recorded = text(key);
    return recorded && *recorded == service::sha256_hex(bytes);
}

// The caller supplies the whole failure text, and a missing digest gives the same message as a
// wrong one.
AcceptanceStatus CreateRecord::check_digest(std::string_view key, std::string_view bytes,
                                            std::string_view message) const {
    if (!digest_matches(key, bytes)) return fail(BoxedError::text(std::string(message)));
    return {};
}

}  // namespace orrin::vale::app
