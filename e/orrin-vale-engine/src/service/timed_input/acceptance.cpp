#include "orrin/service/timed_input/acceptance.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "orrin/json/document.hpp"
#include "orrin/json/writer.hpp"
#include "orrin/service/performance/files.hpp"
#include "orrin/service/performance/sound_files.hpp"
#include "orrin/service/performance/writers.hpp"
#include "orrin/service/preview/replay_preview.hpp"
#include "orrin/service/timed_input/digest.hpp"

namespace orrin::service {

std::optional<std::uint8_t> timed_acceptance_quality(std::string_view text) noexcept {
    if (text == "X1") return std::uint8_t{0};
    if (text == "X2") return std::uint8_t{1};
    if (text == "X4") return std::uint8_t{2};
    return std::nullopt;
}

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kArtifactDiffers = "Timed input artifact hash/reference differs";
constexpr std::string_view kReplayDiffers = "Fresh-process timed input replay differs";
// "create.json" is a small summary; the project and the PCM share the performance file limit.
constexpr std::uint64_t kMaxSummaryBytes = 1u << 20;

// An error of another kind: its text and a debug form naming the kind.
struct KindError {
    std::string text;
    std::string name;
    const std::string& message() const noexcept { return text; }
    const std::string& debug() const noexcept { return name; }
};

BoxedError kind_error(std::string_view kind, std::string text) {
    std::string name = std::string(kind) + "(" + text + ")";
    return BoxedError::of(KindError{std::move(text), std::move(name)});
}

BoxedError io_error(const fs::path& path, int error) {
    return kind_error("Io", os_error_text(error) + " at path \"" + path.string() + "\"");
}

// The whole file; a larger one than `limit` counts as a changed artifact.
Result<std::string, BoxedError> read_capped(const fs::path& path, std::uint64_t limit) {
    ORRIN_ASSIGN_OR_RETURN_WITH(std::string bytes, read_limited(path, static_cast<std::size_t>(limit)),
                                [&](LimitedReadError error) {
                                    switch (error.kind) {
                                        case LimitedReadError::Kind::NotRegular: return io_error(path, EINVAL);
                                        case LimitedReadError::Kind::TooLarge:
                                            return BoxedError::text(std::string(kArtifactDiffers));
                                        case LimitedReadError::Kind::Os: break;
                                    }
                                    return io_error(path, error.os_error);
                                });
    return bytes;
}

std::span<const std::uint8_t> as_bytes(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// The little-endian bytes of interleaved float samples.
std::string pcm_bytes(std::span<const float> samples) {
    std::string out;
    out.reserve(samples.size() * 4);
    for (const float s : samples) {
        std::uint32_t bits = 0;
        static_assert(sizeof bits == sizeof s);
        __builtin_memcpy(&bits, &s, sizeof bits);
        for (int i = 0; i < 4; ++i) out += static_cast<char>((bits >> (8 * i)) & 0xff);
    }
    return out;
}

bool digest_matches(const json::Value& record, std::string_view key, std::string_view bytes) {
    const auto value = record.find(key);
    return value && value->kind() == json::Kind::String && value->string() == sha256_hex(bytes);
}

Result<void, BoxedError> write_text(const fs::path& path, std::string_view text) {
    ORRIN_TRY_WITH(write_file_through_temp(path, as_bytes(text)),
                   [](const std::string& e) { return kind_error("Io", e); });
    return {};
}

// Writes the record pretty to `path`, then prints it compact with a line feed.
Result<void, BoxedError> publish_record(const fs::path& path, const std::function<void(json::Writer&)>& fill) {
    const auto json_error = [](const json::Error& e) { return kind_error("Json", e.message()); };
    json::Writer pretty(json::Layout::Pretty);
    json::Writer compact(json::Layout::Compact);
    fill(pretty);
    fill(compact);
    ORRIN_ASSIGN_OR_RETURN_WITH(const std::string pretty_text, std::move(pretty).finish(), json_error);
    ORRIN_ASSIGN_OR_RETURN_WITH(const std::string compact_text, std::move(compact).finish(), json_error);
    ORRIN_TRY(write_text(path, pretty_text));
    std::fwrite(compact_text.data(), 1, compact_text.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
    return {};
}

}  // namespace

Result<void, BoxedError> midi_timed_acceptance_create(std::string_view folder, std::uint32_t rate,
                                                      std::string_view quality) {
    (void)folder;
    (void)rate;
    if (!timed_acceptance_quality(quality)) return fail(BoxedError::text("Invalid quality"));
    // The oracle run that fills the folder is not in place yet.
    return fail(BoxedError::text("MIDI-timed acceptance create is not available yet"));
}

Result<void, BoxedError> midi_timed_acceptance_replay(std::string_view folder) {
    const fs::path dir(folder);
    ORRIN_ASSIGN_OR_RETURN(const std::string summary, read_capped(dir / "create.json", kMaxSummaryBytes));
    ORRIN_ASSIGN_OR_RETURN_WITH(const json::Document document, json::Document::parse(summary),
                                [](const json::Error& e) { return kind_error("Json", e.message()); });
    ORRIN_ASSIGN_OR_RETURN(const std::string project_bytes,
                           read_capped(dir / "performance.bnproj", kMaxPerformanceFileBytes));
    ORRIN_ASSIGN_OR_RETURN(const std::string pcm, read_capped(dir / "performance.f32le", kMaxPerformanceFileBytes));
    ORRIN_ASSIGN_OR_RETURN(const std::string reference, read_capped(dir / "reference.f32le", kMaxPerformanceFileBytes));

    const json::Value record = document.root();
    if (record.kind() != json::Kind::Object || !digest_matches(record, "pcm_sha256", pcm) ||
        !digest_matches(record, "reference_sha256", reference) ||
        !digest_matches(record, "project_sha256", project_bytes) || pcm != reference) {
        return fail(BoxedError::text(std::string(kArtifactDiffers)));
    }

    ORRIN_ASSIGN_OR_RETURN_WITH(
        const auto project, synth::PerformanceProject::decode(as_bytes(project_bytes)),
        [](const synth::PerformanceProjectError& e) { return kind_error("Project", e.debug()); });
    ORRIN_ASSIGN_OR_RETURN(const PreviewPcm rendered, replay_preview(project));
    if (pcm_bytes(rendered.samples) != pcm) return fail(BoxedError::text(std::string(kReplayDiffers)));
    ORRIN_ASSIGN_OR_RETURN_WITH(const auto encoded, project.encode(), [](const synth::PerformanceProjectError& e) {
        return kind_error("Project", e.debug());
    });
    if (std::string_view(reinterpret_cast<const char*>(encoded.data()), encoded.size()) != project_bytes) {
        return fail(BoxedError::text(std::string(kReplayDiffers)));
    }
    ORRIN_TRY_WITH(export_performance_wav(dir / "replayed.wav", project),
                   [](const std::string& e) { return kind_error("Io", e); });

    const std::uint64_t frames = rendered.samples.size() / 2;
    const std::string pcm_digest = sha256_hex(pcm);
    return publish_record(dir / "replay.json", [&](json::Writer& w) {
        w.begin_object();
        w.key("exact_direct_engine_reference");
        w.boolean(true);
        w.key("exact_pcm");
        w.boolean(true);
        w.key("exact_project_bytes");
        w.boolean(true);
        w.key("frames");
        w.unsigned_integer(frames);
        w.key("pcm_sha256");
        w.string(pcm_digest);
        w.end_object();
    });
}

}  // namespace orrin::service
