/*
 * Creates and later rechecks a folder of timed input artifacts. The create command runs the
 * oracle, writes the project, PCM, WAV and logs, and publishes a record holding their digests. The
 * replay command reads the folder back, checks it against that record, renders the project again
 * and demands the same bytes before it publishes its own record. Both commands stop at the first
 * error, and each writes its record last, so a record file is not reached unless the earlier steps
 * succeeded.
 */
#include "orrin/service/timed_input/acceptance.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "orrin/json/document.hpp"
#include "orrin/json/writer.hpp"
#include "orrin/service/cli/output.hpp"
#include "orrin/service/performance/artifact_files.hpp"
#include "orrin/service/performance/files.hpp"
#include "orrin/service/performance/sound_files.hpp"
#include "orrin/service/performance/writers.hpp"
#include "orrin/service/preview/replay_preview.hpp"
#include "orrin/service/timed_input/digest.hpp"
#include "orrin/service/timed_input/oracle.hpp"
#include "orrin/synth/engine/command_debug.hpp"

namespace orrin::service {

// Matching is exact, so "x2" gives nullopt. The oracle casts the code straight to
// synth::RenderQuality, so these numbers must stay in step with that enum.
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

BoxedError io_error(const fs::path& path, int error) {
    return kind_error("Io", os_error_text(error) + " at path \"" + path.string() + "\"");
}

Result<std::string, BoxedError> read_capped(const fs::path& path, std::uint64_t limit) {
    return read_artifact_file(path, static_cast<std::size_t>(limit));
}

// The span borrows the text without copying it, so the text must outlive its use.
std::span<const std::uint8_t> as_bytes(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

Result<void, BoxedError> write_artifact_bytes(const fs::path& path, std::string_view text) {
    ORRIN_TRY_WITH(write_artifact_file(path, as_bytes(text)), [](const std::string& e) { return kind_error("Io", e); });
    return {};
}

// The text is finished in memory before the file is touched, so a JSON error writes nothing to the
// path.
Result<void, BoxedError> write_json(const fs::path& path, const std::function<void(json::Writer&)>& fill) {
    json::Writer pretty(json::Layout::Pretty);
    fill(pretty);
    ORRIN_ASSIGN_OR_RETURN_WITH(const std::string text, std::move(pretty).finish(),
                                [](const json::Error& e) { return kind_error("Json", e.message()); });
    return write_artifact_bytes(path, text);
}

void write_mapping(json::Writer& w, const FrameMapping& m) {
    w.begin_object();
    w.key("applied_frame");
    // A cancelled message has no applied frame and is written as null, so the key is present in
    // both cases.
    if (m.applied_frame) {
        w.unsigned_integer(*m.applied_frame);
    } else {
        w.null();
    }
    w.key("callback_microseconds");
    w.unsigned_integer(m.callback_microseconds);
    w.key("cancelled");
    w.boolean(m.cancelled);
    w.key("device_microseconds");
    w.unsigned_integer(m.device_microseconds);
    w.key("event_offset_microseconds");
    w.unsigned_integer(m.event_offset_microseconds);
    w.key("generation");
    w.unsigned_integer(m.generation);
    w.key("origin_frame");
    w.unsigned_integer(m.origin_frame);
    w.key("requested_frame");
    w.unsigned_integer(m.requested_frame);
    w.end_object();
}

struct CreateSummary {
    std::uint64_t commands = 0;
    std::uint64_t cutoff_frame = 0;
    std::uint64_t delay_ns = 0;
    std::uint64_t frames = 0;
    std::string pcm_sha256;
    std::string project_sha256;
    // This view borrows the caller's argument. That works because the summary is written out
    // before midi_timed_acceptance_create returns.
    std::string_view quality;
    std::uint32_t rate = 0;
    std::string reference_sha256;
    std::uint64_t submitted_midi = 0;
};

void write_create_summary(json::Writer& w, const CreateSummary& s) {
    const auto flag = [&](std::string_view key, bool value) {
        w.key(key);
        w.boolean(value);
    };
    const auto number = [&](std::string_view key, std::uint64_t value) {
        w.key(key);
        w.unsigned_integer(value);
    };
    const auto text = [&](std::string_view key, std::string_view value) {
        w.key(key);
        w.string(value);
    };
    // Keys in ascending byte order.
    w.begin_object();
    // The literal values here, and the flags below, are not measured at this point. They describe
    // the oracle's fixed script, which cancels one message, and its checks, which must have passed
    // for a result to exist. A change to the script or its checks must be carried over to them by
    // hand.
    number("cancelled_midi", 1);
    text("clock_reference", "CallbackObservation");
    number("commands", s.commands);
    number("cutoff_frame", s.cutoff_frame);
    number("delay_ns", s.delay_ns);
    flag("direct_engine_reference_pcm", true);
    number("frames", s.frames);
    flag("input_reset_applied_before_reconnect", true);
    flag("keyboard_and_controls_survive_cancel", true);
    flag("literal_integer_frame_oracle", true);
    flag("native_midi_policy", true);
    text("pcm_sha256", s.pcm_sha256);
    flag("physical_device", false);
    flag("playback_prediction_available", false);
    flag("production_input_control_recording", true);
    text("project_sha256", s.project_sha256);
    text("quality", s.quality);
    number("rate", s.rate);
    text("reference_sha256", s.reference_sha256);
    number("submitted_midi", s.submitted_midi);
    w.end_object();
}

}  // namespace

Result<void, BoxedError> midi_timed_acceptance_create(std::string_view folder, std::uint32_t rate,
                                                      std::string_view quality) {
    const std::optional<std::uint8_t> code = timed_acceptance_quality(quality);
    if (!code) return fail(BoxedError::text("Invalid quality"));
    // The oracle runs before anything is created on disk, so a failed run leaves no folder behind.
    ORRIN_ASSIGN_OR_RETURN_WITH(TimedInputOracleResult result, run_timed_input_oracle(rate, *code),
                                [](std::string text) { return BoxedError::text(std::move(text)); });

    const fs::path dir(folder);
    // mkdir fails if the folder exists, which keeps artifacts of two runs from mixing. It also
    // needs the parent to exist. If a later write fails, the folder stays, and a retry with the
    // same name is refused here.
    if (::mkdir(dir.c_str(), 0777) != 0) return fail(io_error(dir, errno));
    const auto io = [](const std::string& e) { return kind_error("Io", e); };
    ORRIN_TRY_WITH(write_artifact_project(dir / artifact_names::kPerformanceProject, result.project), io);
    // These byte strings are both written and hashed, so the digests in the summary describe
    // exactly the bytes handed to the files.
    const std::string pcm = pcm_le_bytes(result.native_pcm);
    const std::string reference = pcm_le_bytes(result.reference_pcm);
    ORRIN_TRY(write_artifact_bytes(dir / artifact_names::kPerformancePcm, pcm));
    ORRIN_TRY(write_artifact_bytes(dir / artifact_names::kReferencePcm, reference));
    ORRIN_TRY_WITH(export_artifact_wav(dir / artifact_names::kPerformanceWav, result.project), io);

    ORRIN_TRY(write_json(dir / artifact_names::kMappingLog, [&](json::Writer& w) {
        w.begin_array();
        for (const FrameMapping& m : result.mappings) write_mapping(w, m);
        w.end_array();
    }));
    const auto commands = result.project.take().commands();
    ORRIN_TRY(write_json(dir / artifact_names::kCommandLog, [&](json::Writer& w) {
        w.begin_array();
        write_command_entries(w, commands);
        w.end_array();
    }));

    // The project is hashed from the file and not from memory, because replay will hash the same
    // file. The read also applies the size limit that replay applies, so an oversized project
    // already fails here.
    ORRIN_ASSIGN_OR_RETURN(const std::string project_bytes,
                           read_capped(dir / artifact_names::kPerformanceProject, kMaxPerformanceFileBytes));
    // Samples are interleaved left and right, hence the division by two: 18'336 floats are 9'168
    // frames. submitted_midi counts mappings, cancelled ones included.
    const CreateSummary summary{.commands = commands.size(),
                                .cutoff_frame = result.cutoff_frame,
                                .delay_ns = result.delay_ns,
                                .frames = result.native_pcm.size() / 2,
                                .pcm_sha256 = sha256_hex(pcm),
                                .project_sha256 = sha256_hex(project_bytes),
                                .quality = quality,
                                .rate = rate,
                                .reference_sha256 = sha256_hex(reference),
                                .submitted_midi = result.mappings.size()};
    return publish_json_record(dir / artifact_names::kCreateRecord,
                               [&](json::Writer& w) { write_create_summary(w, summary); });
}

// Besides the three digests, this notes whether PCM and reference are the same bytes. The record
// check can then demand that equality without being given the contents.
TimedArtifactDigests timed_artifact_digests(std::string_view project, std::string_view pcm,
                                            std::string_view reference) {
    return {sha256_hex(project), sha256_hex(pcm), sha256_hex(reference), pcm == reference};
}

// Accepts a record when it is an object without repeated members, its three digests match the
// files, and the PCM equals the reference. Other members are not looked at. A missing member, a
// wrong type and a wrong digest end in the same message; text that doesn't parse gives a Json
// error.
Status<BoxedError> check_midi_timed_create_record(std::string_view text, const TimedArtifactDigests& digests) {
    ORRIN_ASSIGN_OR_RETURN_WITH(const json::Document document, json::Document::parse(text),
                                [](const json::Error& e) { return kind_error("Json", e.message()); });
    // A member named twice would give the record two readings.
    const json::Value record = document.root();
    const auto names = [&record](std::string_view key, const std::string& digest) {
        const auto value = record.find(key);
        return value && value->kind() == json::Kind::String && value->string() == digest;
    };
    // The kind is tested first, and || stops there, so members are not looked up in a record that
    // isn't an object.
    if (record.kind() != json::Kind::Object || record.first_repeated_member() ||
        !names("pcm_sha256", digests.pcm_sha256) || !names("reference_sha256", digests.reference_sha256) ||
        !names("project_sha256", digests.project_sha256) || !digests.pcm_is_reference) {
        return fail(BoxedError::text(std::string(kArtifactDiffers)));
    }
    return {};
}

Result<void, BoxedError> midi_timed_acceptance_replay(std::string_view folder) {
    const fs::path dir(folder);
    ORRIN_ASSIGN_OR_RETURN(const std::string summary,
                           read_capped(dir / artifact_names::kCreateRecord, kMaxSummaryBytes));
    ORRIN_ASSIGN_OR_RETURN(const std::string project_bytes,
                           read_capped(dir / artifact_names::kPerformanceProject, kMaxPerformanceFileBytes));
    ORRIN_ASSIGN_OR_RETURN(const std::string pcm,
                           read_capped(dir / artifact_names::kPerformancePcm, kMaxPerformanceFileBytes));
    ORRIN_ASSIGN_OR_RETURN(const std::string reference,
                           read_capped(dir / artifact_names::kReferencePcm, kMaxPerformanceFileBytes));
    // The digests are taken from the buffers used below, not from a second read, so what is
    // checked is also what is decoded and compared.
    ORRIN_TRY(check_midi_timed_create_record(summary, timed_artifact_digests(project_bytes, pcm, reference)));

    ORRIN_ASSIGN_OR_RETURN_WITH(
        const auto project, synth::PerformanceProject::decode(as_bytes(project_bytes)),
        [](const synth::PerformanceProjectError& e) { return kind_error("Project", e.debug()); });
    ORRIN_ASSIGN_OR_RETURN(const PreviewPcm rendered, replay_preview(project));
    // Equality is tested on the encoded sample bytes, so a change in a single bit of one sample is
    // a failure. No tolerance applies.
    if (pcm_le_bytes(rendered.samples) != pcm) return fail(BoxedError::text(std::string(kReplayDiffers)));
    // Encoding the decoded project must give back the file's exact bytes. This catches a field
    // that decoding drops or encoding writes differently, even when the sound is unaffected.
    ORRIN_ASSIGN_OR_RETURN_WITH(const auto encoded, project.encode(), [](const synth::PerformanceProjectError& e) {
        return kind_error("Project", e.debug());
    });
    if (std::string_view(reinterpret_cast<const char*>(encoded.data()), encoded.size()) != project_bytes) {
        return fail(BoxedError::text(std::string(kReplayDiffers)));
    }
    ORRIN_TRY_WITH(export_artifact_wav(dir / artifact_names::kReplayedWav, project),
                   [](const std::string& e) { return kind_error("Io", e); });

    const std::uint64_t frames = rendered.samples.size() / 2;
    const std::string pcm_digest = sha256_hex(pcm);
    return publish_json_record(dir / artifact_names::kReplayRecord, [&](json::Writer& w) {
        // The three flags can be literal true because a mismatch in any of these comparisons has
        // already returned an error.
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

// Publishes one record in two layouts: indented in the file, compact on a single line of stdout.
// fill is called twice, so it must write the same content each time and must not consume what it
// captures.
Result<void, BoxedError> publish_json_record(const fs::path& path, const std::function<void(json::Writer&)>& fill) {
    const auto json_error = [](const json::Error& e) { return kind_error("Json", e.message()); };
    json::Writer pretty(json::Layout::Pretty);
    json::Writer compact(json::Layout::Compact);
    fill(pretty);
    fill(compact);
    // Both texts are finished before the first write, so a JSON error leaves neither file nor
    // output. If stdout then fails, the error is returned but the file remains.
    ORRIN_ASSIGN_OR_RETURN_WITH(const std::string pretty_text, std::move(pretty).finish(), json_error);
    ORRIN_ASSIGN_OR_RETURN_WITH(const std::string compact_text, std::move(compact).finish(), json_error);
    ORRIN_TRY(write_artifact_bytes(path, pretty_text));
    return write_output(stdout, compact_text + "\n");
}

// Writes just the elements; the caller must have opened the array and must close it. The
// recorder's sequence number appears as "order", which tells apart commands that share a frame.
void write_command_entries(json::Writer& w, std::span<const synth::RecordedCommand> commands) {
    for (const synth::RecordedCommand& c : commands) {
        w.begin_object();
        w.key("command");
        w.string(synth::debug_text(c.command));
        w.key("frame");
        w.unsigned_integer(c.frame);
        w.key("order");
        w.unsigned_integer(c.sequence);
        w.end_object();
    }
}

}  // namespace orrin::service
