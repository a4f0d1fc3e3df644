/*
 * Records a performance driven by musical clock changes, stores it, and proves that the stored
 * form gives back the same sound. The create run compares the fixture's PCM with a reference, puts
 * the starting clock into the take, writes the files, then loads the project again and replays it.
 * The replay run works from the folder alone: it checks the digests first, renders the stored
 * project, and compares the resulting WAV with the saved one. Comparisons are on bytes or bits,
 * with no tolerance. Each run publishes its record last, after its checks have passed.
 */
#include <bit>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "orrin/service/cli/output.hpp"
#include "orrin/service/performance/artifact_files.hpp"
#include "orrin/service/performance/files.hpp"
#include "orrin/service/performance/writers.hpp"
#include "orrin/service/preview/replay_preview.hpp"
#include "orrin/service/timed_input/acceptance.hpp"
#include "orrin/service/timed_input/digest.hpp"
#include "orrin/synth/project/document/project.hpp"
#include "orrin/vale/acceptance/acceptance_clock.hpp"
#include "orrin/vale/acceptance/acceptance_performance.hpp"

namespace orrin::vale::app {

namespace fs = std::filesystem;
using service::BoxedError;

namespace {

constexpr std::string_view kMusicalHashDiffers = "Musical performance artifact hash differs";
constexpr std::string_view kMusicalReloadDiffers = "Saved musical performance differs after reload";
constexpr std::string_view kMusicalReplayDiffers = "Fresh-process musical performance replay differs";

// Writes the bit pattern of the double as an integer, so no decimal rounding can hide a
// difference: 1.0 becomes 4607182418800017408. An absent value becomes null, which keeps it apart
// from 0.0, whose pattern is 0.
void optional_bits(json::Writer& w, std::string_view key, const std::optional<double>& value) {
    w.key(key);
    if (value) {
        w.unsigned_integer(std::bit_cast<std::uint64_t>(*value));
    } else {
        w.null();
    }
}

// A view of the same memory without a copy; the bytes must outlive it.
std::string_view musical_view(std::span<const std::uint8_t> bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

BoxedError musical_project_error(const synth::PerformanceProjectError& e) {
    return service::kind_error("Project", e.debug());
}

BoxedError musical_io_error(const std::string& e) { return service::kind_error("Io", e); }

// The run's engines start at the editor's clock, which the recorded take does
// not hold: it becomes the take's first command, so that a replay starts
// where the run did.
Result<synth::PerformanceProject, BoxedError> clocked_project(const ClockFixtureResult& result) {
    const synth::Take& take = result.project.take();
    std::vector<synth::RecordedCommand> commands;
    commands.reserve(take.commands().size() + 1);
    // Placed at the take's start frame with sequence 0, ahead of the commands that were there.
    commands.push_back({synth::command::MusicalTime{result.initial_clock}, take.metadata().start_frame, 0});
    // Each command is taken by value, so the fixture's take stays as it was. All sequences move up
    // by one to make room: 0, 1, 2 become 1, 2, 3.
    for (synth::RecordedCommand c : take.commands()) {
        ++c.sequence;
        commands.push_back(c);
    }
    // The metadata has to follow the added command: with three commands before, both next_sequence
    // and command_count go from 3 to 4. Take::validate gets the two together.
    synth::TakeMetadata metadata = take.metadata();
    ++metadata.next_sequence;
    ++metadata.command_count;
    ORRIN_ASSIGN_OR_RETURN_WITH(synth::Take clocked, synth::Take::validate(metadata, std::move(commands)),
                                [](synth::RecordingError e) { return BoxedError::text(synth::message(e)); });
    // Only the take is replaced; the scene is the one the fixture ran with.
    ORRIN_ASSIGN_OR_RETURN_WITH(
        synth::PerformanceProject project,
        synth::PerformanceProject::create(result.project.scene(), std::move(clocked), std::nullopt),
        musical_project_error);
    return project;
}

}  // namespace

// Position and tempo are optional and go out as bit patterns, so two clocks give the same text
// only when their values are identical.
void musical_clock_json(json::Writer& w, const synth::MusicalTimeRecord& time) {
    w.begin_object();
    w.key("playing");
    w.boolean(time.running);
    optional_bits(w, "quarter_bits", time.position);
    optional_bits(w, "tempo_bits", time.tempo);
    w.end_object();
}

// Returns false and writes nothing for a command that is not a clock change, so a caller can pass
// a whole take inside an open array and get only the clock changes.
bool musical_command_json(json::Writer& w, const synth::RecordedCommand& entry) {
    const auto* musical = std::get_if<synth::command::MusicalTime>(&entry.command);
    if (musical == nullptr) return false;
    w.begin_object();
    w.key("frame");
    w.unsigned_integer(entry.frame);
    w.key("order");
    w.unsigned_integer(entry.sequence);
    w.key("time");
    // The frame and sequence say when the change applies; the clock itself uses the same form as
    // the record's initial and final clocks.
    musical_clock_json(w, musical->change);
    w.end_object();
    return true;
}

AcceptanceStatus musical_acceptance_create(std::string_view folder, std::uint32_t rate, std::string_view quality) {
    const std::optional<std::uint8_t> code = service::timed_acceptance_quality(quality);
    if (!code) return fail(BoxedError::text("invalid quality"));
    // The fixture returns its own PCM, a reference PCM, the project and the clocks before and
    // after the run.
    ORRIN_ASSIGN_OR_RETURN_WITH(const ClockFixtureResult result,
                                musical_clock_fixture_script(rate, static_cast<synth::RenderQuality>(*code)),
                                [](std::string e) { return BoxedError::text(std::move(e)); });
    const std::string pcm = pcm_le_bytes(result.pcm);
    const std::string reference = pcm_le_bytes(result.oracle_pcm);
    // Checked before the folder is made, so a run that misses its reference writes no files.
    if (pcm != reference) return fail(BoxedError::text("Literal musical reference differs"));

    // From here on the project with the added clock command is the one that counts: it is written,
    // exported, reloaded and replayed.
    ORRIN_ASSIGN_OR_RETURN(const synth::PerformanceProject project, clocked_project(result));

    const fs::path dir(folder);
    ORRIN_TRY(make_acceptance_folder(dir));
    const fs::path project_path = dir / out::kPerformanceProject;
    ORRIN_TRY_WITH(service::write_artifact_project(project_path, project), musical_io_error);
    ORRIN_TRY(write_acceptance_artifact(dir / out::kPerformancePcm, pcm));
    ORRIN_TRY(write_acceptance_artifact(dir / out::kReferencePcm, reference));
    ORRIN_TRY_WITH(service::export_artifact_wav(dir / out::kPerformanceWav, project), musical_io_error);

    // The raw bytes are read separately from the decoded project, since both the comparison below
    // and the recorded hash need the file exactly as stored.
    ORRIN_ASSIGN_OR_RETURN(const std::string project_bytes,
                           read_acceptance_file(project_path, synth::kMaxProjectBytes));
    ORRIN_ASSIGN_OR_RETURN_WITH(const synth::PerformanceProject loaded, service::read_performance_project(project_path),
                                [](std::string e) { return BoxedError::text(std::move(e)); });
    ORRIN_ASSIGN_OR_RETURN_WITH(const std::vector<std::uint8_t> encoded, loaded.encode(), musical_project_error);
    // Decoding and encoding again must give the file's own bytes, so nothing stored was dropped or
    // changed on the way through.
    if (musical_view(encoded) != project_bytes) return fail(BoxedError::text(std::string(kMusicalReloadDiffers)));
    // The reloaded project is rendered, not the one in memory, so the sound is tied to what the
    // file holds.
    ORRIN_ASSIGN_OR_RETURN(const service::PreviewPcm replayed, service::replay_preview(loaded));
    // Equal bits: -0.0 is not +0.0 here, and a NaN never matches.
    bool same = replayed.samples.size() == result.pcm.size();
    for (std::size_t i = 0; same && i < result.pcm.size(); ++i) {
        same = !std::isnan(result.pcm[i]) &&
               std::bit_cast<std::uint32_t>(replayed.samples[i]) == std::bit_cast<std::uint32_t>(result.pcm[i]);
    }
    if (!same) return fail(BoxedError::text(std::string(kMusicalReloadDiffers)));

    ORRIN_ASSIGN_OR_RETURN(const std::string wav,
                           read_acceptance_file(dir / out::kPerformanceWav, service::kMaxPerformanceFileBytes));
    // Taken from the reloaded project, so the count includes the clock command that
    // clocked_project added.
    const auto commands = loaded.take().commands();
    return service::publish_json_record(dir / out::kCreateRecord, [&](json::Writer& w) {
        // The keys are written in alphabetical order by hand; a new key belongs in its place in
        // that order.
        w.begin_object();
        w.key("actual_clock_widgets");
        w.boolean(true);
        w.key("commands");
        w.unsigned_integer(commands.size());
        w.key("final");
        musical_clock_json(w, result.final_clock);
        w.key("frames");
        w.unsigned_integer(result.pcm.size() / 2);
        w.key("initial");
        musical_clock_json(w, result.initial_clock);
        w.key("literal_one_sample_reference");
        w.boolean(true);
        w.key("musical_commands");
        w.begin_array();
        // The first entry is the starting clock. The returned flag is not needed, because other
        // commands simply leave no entry.
        for (const synth::RecordedCommand& entry : commands) musical_command_json(w, entry);
        w.end_array();
        w.key("pcm_sha256");
        w.string(service::sha256_hex(pcm));
        w.key("physical_device");
        w.boolean(false);
        w.key("production_controller_collector");
        w.boolean(true);
        w.key("project_sha256");
        w.string(service::sha256_hex(project_bytes));
        w.key("quality");
        w.string(quality);
        w.key("rate");
        w.unsigned_integer(rate);
        w.key("reference_sha256");
        w.string(service::sha256_hex(reference));
        w.key("terminal_clock_flush");
        w.boolean(true);
        w.key("wav_sha256");
        w.string(service::sha256_hex(wav));
        w.end_object();
    });
}

// Ties the stored files to the create record before anything is decoded. PCM, reference and
// project must each match their digest, and PCM and reference must also equal each other. All
// mismatches give the same error text. The WAV is not covered here; the replay compares it byte
// for byte.
AcceptanceStatus check_musical_digests(std::string_view create_text, std::string_view project_bytes,
                                       std::string_view pcm, std::string_view reference) {
    ORRIN_ASSIGN_OR_RETURN(const CreateRecord record, CreateRecord::parse(create_text));
    if (!record.digest_matches("pcm_sha256", pcm) || !record.digest_matches("reference_sha256", reference) ||
        !record.digest_matches("project_sha256", project_bytes) || pcm != reference) {
        return fail(BoxedError::text(std::string(kMusicalHashDiffers)));
    }
    return {};
}

AcceptanceStatus musical_acceptance_replay(std::string_view folder) {
    const fs::path dir(folder);
    // Every read has a size cap chosen by the caller, so an oversized file is not accepted as
    // input.
    const auto read = [&](std::string_view name, std::size_t cap) { return read_acceptance_file(dir / name, cap); };
    // The names in these reads must agree with the names the create run writes under.
    ORRIN_ASSIGN_OR_RETURN(const std::string summary, read("create.json", kCreateRecordCap));
    ORRIN_ASSIGN_OR_RETURN(const std::string project_bytes, read("performance.bnproj", synth::kMaxProjectBytes));
    ORRIN_ASSIGN_OR_RETURN(const std::string pcm, read("performance.f32le", service::kMaxPerformanceFileBytes));
    ORRIN_ASSIGN_OR_RETURN(const std::string reference, read("reference.f32le", service::kMaxPerformanceFileBytes));
    ORRIN_TRY(check_musical_digests(summary, project_bytes, pcm, reference));

    // This renders the project and writes the replayed WAV, so it has to come before the read of
    // that file below.
    ORRIN_ASSIGN_OR_RETURN(const std::uint64_t frames,
                           replay_stored_project(project_bytes, pcm, kMusicalReplayDiffers, dir / out::kReplayedWav));
    ORRIN_ASSIGN_OR_RETURN(const std::string replayed_wav, read("replayed.wav", service::kMaxPerformanceFileBytes));
    ORRIN_ASSIGN_OR_RETURN(const std::string wav, read("performance.wav", service::kMaxPerformanceFileBytes));
    // Whole files are compared, header included, which is stricter than comparing samples.
    if (replayed_wav != wav) return fail(BoxedError::text("Fresh-process musical WAV differs"));

    // The exact flags are literals, reached only when the digests, the PCM and the WAV have all
    // matched.
    AcceptanceRecord replay;
    replay["exact_pcm"] = true;
    replay["exact_project_bytes"] = true;
    replay["exact_wav"] = true;
    replay["frames"] = frames;
    replay["pcm_sha256"] = service::sha256_hex(pcm);
    return publish_record(dir / out::kReplayRecord, replay);
}

// Needs at least four arguments. The rate comes from call.rate, so args[2] is not read here.
AcceptanceStatus musical_create_row(const AcceptanceArgs& call) {
    return musical_acceptance_create(call.args[1], call.rate, call.args[3]);
}

AcceptanceStatus musical_replay_row(const AcceptanceArgs& call) { return musical_acceptance_replay(call.args[1]); }

}  // namespace orrin::vale::app
