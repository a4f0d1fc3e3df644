// The precise-signals acceptance set: four binary64 cases captured through
// the Signals view into a folder of evidence, and the checks a fresh process
// runs on such a folder before it replays each case live. A stored folder is
// outside input: every shape error is one of the texts below, never a stop,
// and no file name from it is joined to a path before it is known to be a
// plain name.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "orrin/base/error.hpp"
#include "orrin/json/document.hpp"
#include "orrin/synth/project/document/project.hpp"
#include "orrin/vale/acceptance/acceptance_protocol.hpp"
#include "orrin/vale/acceptance/acceptance_signals.hpp"
#include "orrin/vale/acceptance/acceptance_ui.hpp"
#include "orrin/vale/acceptance/observation_collector.hpp"
#include "orrin/vale/acceptance/precise_observation.hpp"

namespace orrin::vale::app {

// ---- The case table and the scenario ----

struct PreciseCase {
    std::string_view name;
    std::string_view parameter;
    std::uint64_t expected_bits64;
    std::string_view expected_text;
    bool adapter;
};
// Always in this order; the replay takes the cases from here, never from a folder.
inline constexpr std::array<PreciseCase, 4> kPreciseCaseTable{{
    {"positive", "gain", 0x3FF0000000800000ull, "1.0000000018626451", false},
    {"negative", "gain", 0x3FEFFFFFFF000000ull, "0.9999999981373549", false},
    {"ulp", "gain", 0x3FF0000000000001ull, "1.0000000000000002", false},
    {"adapter", "ratio", 0x3FF0000000800000ull, "1.0000000018626451", true},
}};

inline constexpr std::string_view kPreciseSetSchema = "orrin-vale.precise-signals-acceptance.v1";
inline constexpr std::string_view kPreciseGalleySchema = "orrin-vale.precise-observation-galleys.v1";
inline constexpr std::string_view kPrecisePacketSchema = "orrin-vale.precise-observation-packets.v1";
inline constexpr std::string_view kPreciseCurrentRepresentation = "IEEE-754 binary64 bits in unsigned JSON integer";
inline constexpr std::string_view kPreciseAuthoredRepresentation = "IEEE-754 binary32 bits in unsigned JSON integer";
inline constexpr std::string_view kPreciseParameterSemantics =
    "effective after smoothing and modulation, before processor configuration";
inline constexpr std::string_view kPreciseBoundaryLabel = "Observation generation boundary";

inline constexpr std::uint32_t kPreciseRate = 32768;
inline constexpr std::uint64_t kPreciseFrames = 32768;
inline constexpr float kPreciseScreenWidth = 1000.0f;
inline constexpr float kPreciseScreenHeight = 650.0f;
inline constexpr float kPreciseVelocity = 0.8f;
inline constexpr std::uint64_t kPreciseActivationFrame = 4096;
inline constexpr std::uint64_t kPreciseGenerationFrame = 8192;
inline constexpr std::uint64_t kPreciseStopFrame = 24576;
// The last 512 frames before the stop.
inline constexpr std::uint64_t kPreciseHeldFirst = 24064;
inline constexpr std::uint64_t kPreciseHeldLast = 24575;
inline constexpr std::uint64_t kPreciseTracks = 3;

// A note start of pitch 69 at `frame` and its note id.
struct PreciseNoteStart {
    std::uint64_t frame;
    std::uint64_t note_id;
};
inline constexpr std::array<PreciseNoteStart, 3> kPreciseNoteStarts{{{0, 1}, {4096, 2}, {8192, 3}}};

// The nine phases of a capture, in order.
inline constexpr std::array<std::string_view, 9> kPrecisePhases{"first",
                                                                "hover",
                                                                "frozen",
                                                                "collected_while_frozen",
                                                                "closed",
                                                                "reopened_existing_source",
                                                                "new_activation",
                                                                "new_generation",
                                                                "held_new_generation"};
// 2 for "new_activation", 3 for the two new-generation phases, else 1.
std::uint64_t precise_phase_note_id(std::size_t phase_index) noexcept;

// The files of a case folder in the order written, "case.json" last.
inline constexpr std::array<std::string_view, 8> kPreciseCaseFiles{
    "performance.bnproj", "performance.f32le",    "reference.f32le", "initial.bnpatch",
    "final.bnpatch",      "packets-precise.json", "galleys.json",    "case.json"};

// The identified note start of pitch 69 on track 0.
synth::EngineCommand precise_note_start(std::uint64_t note_id);
// AllSoundOff on tracks 0, 1 and 2.
std::vector<synth::EngineCommand> precise_release_commands();

// ---- Texts ----

inline constexpr std::string_view kPreciseSourceWindowDiffers = "Precise acceptance source-window protocol differs";
inline constexpr std::string_view kPreciseInventoryMissing = "Precise artifact inventory missing";
inline constexpr std::string_view kPreciseInventoryDiffers = "Precise artifact inventory differs";
inline constexpr std::string_view kPreciseDesignArtifactsDiffer = "Precise authored design artifacts differ";
inline constexpr std::string_view kPrecisePacketProtocolDiffers = "Precise packet protocol representation differs";
inline constexpr std::string_view kPrecisePacketsMissing = "Missing captured precise packets";
inline constexpr std::string_view kPrecisePacketCountDiffers = "Precise captured packet count differs";
inline constexpr std::string_view kPreciseGalleyProtocolDiffers = "Precise galley protocol differs";
inline constexpr std::string_view kPrecisePhaseIdentityDiffers = "Precise galley phase/stream identity differs";
inline constexpr std::string_view kPrecisePhaseHistoryMissing = "Missing precise phase history";
inline constexpr std::string_view kPrecisePhaseGalleysMissing = "Missing precise painted galleys";
inline constexpr std::string_view kPreciseClosedRetained = "Precise closed phase retained source/history";
inline constexpr std::string_view kPrecisePhaseMismatch =
    "Precise phase does not match its captured design/source/history";
inline constexpr std::string_view kPrecisePhaseHistoryMixed = "Precise phase history mixed source identities";
inline constexpr std::string_view kPrecisePhaseOtherNote = "Precise phase observed a different held note";
inline constexpr std::string_view kPreciseCollectionPainted =
    "Collection-only phase unexpectedly contains painted evidence";
inline constexpr std::string_view kPreciseGalleyNotVisible =
    "Precise recorded effective/processor galley is not fully visible";
inline constexpr std::string_view kPreciseHoverMissing = "Precise recorded full-bit hover is missing";

inline constexpr std::string_view kPreciseProjectShape = "Precise project rate/tracks/duration differ";
inline constexpr std::string_view kPreciseProjectSourceMissing = "Precise project modular source is missing";
inline constexpr std::string_view kPreciseProjectInitialDiffers = "Precise project initial design differs";
inline constexpr std::string_view kPreciseProjectNotesDiffer = "Precise project note/source windows differ";
inline constexpr std::string_view kPreciseProjectReplacementMissing = "Precise project replacement is missing";
inline constexpr std::string_view kPreciseProjectBoundaryDiffers = "Precise project generation boundary differs";
inline constexpr std::string_view kPreciseReplacementSourceMissing = "Precise replacement modular source is missing";
inline constexpr std::string_view kPreciseReplacementDesignDiffers = "Precise project replacement design differs";

inline constexpr std::string_view kPreciseClockBackwards = "Precise packet source clock moved backwards";
inline constexpr std::string_view kPreciseIdentityChanged = "Precise source identity changed within a held note";
inline constexpr std::string_view kPreciseMilestonesIncomplete = "Precise captured identity milestones are incomplete";

inline constexpr std::string_view kPreciseGalleyTextMissing = "Precise galley text is missing";
inline constexpr std::string_view kPreciseGalleyCoordinates = "Invalid precise galley coordinates";
inline constexpr std::string_view kPreciseGalleyInverted = "Precise galley rectangle is inverted";
inline constexpr std::string_view kPreciseGalleyClipFlag = "Precise galley clipping flag differs from its coordinates";

inline constexpr std::string_view kPreciseTransitionDiffers =
    "Precise captured milestone/freeze/open-query transition differs";

inline constexpr std::string_view kPreciseSetSchemaRate = "Unsupported precise observation acceptance schema/rate";
inline constexpr std::string_view kPreciseCasesMissing = "Missing precise cases";
inline constexpr std::string_view kPreciseCaseSetIncomplete = "Incomplete precise case set";
inline constexpr std::string_view kPreciseCaseHashDiffers = "Precise case identity/hash differs";
inline constexpr std::string_view kPreciseCaseExpectedDiffers = "Unsupported precise case identity/expected value";
inline constexpr std::string_view kPreciseArtifactsMissing = "Missing precise artifacts";
inline constexpr std::string_view kPreciseArtifactDiffers = "Precise immutable artifact identity/hash differs";
inline constexpr std::string_view kPrecisePersistedChanged = "Precise persisted project/reference changed";

inline constexpr std::string_view kPreciseAuthoredMore =
    "Observation authored more than the explicit quality transaction";
inline constexpr std::string_view kPreciseHeldWindow =
    "Note3 did not remain held through the declared saved sampling window";

// ---- Read caps of a stored folder ----

inline constexpr std::size_t kPreciseJsonCap = std::size_t{16} << 20;
inline constexpr std::size_t kPreciseProjectCap = 268'435'456;
inline constexpr std::size_t kPrecisePcmCap = std::size_t{257} << 20;
// The cap of a case file by its name: projects, PCM, the rest as JSON or text.
std::size_t precise_artifact_cap(std::string_view name) noexcept;
// The whole regular file under `cap`; a failure names the path and the reason.
Result<std::string, std::string> read_precise_file(const std::filesystem::path& path, std::size_t cap);

// Its own last path component: no separator, not empty, not "." or "..".
bool precise_plain_file_name(std::string_view name) noexcept;

// ---- The pure checks of a stored case ----

// Step 2: rate, frames and the three frames as unsigned integers, the
// case's expected text, one graph change.
Status<std::string> check_precise_source_window(const json::Value& summary, std::uint8_t case_index);
// Step 3: exactly the seven artifact names (the digests are the replay's).
Status<std::string> check_precise_inventory(const json::Value& summary);

// Milestones keyed by (generation, note id).
using PreciseMilestones = std::map<std::pair<std::uint64_t, std::uint64_t>, PreciseLiveSource>;
Result<PreciseMilestones, std::string> precise_identity_milestones(std::span<const json::Value> packets,
                                                                   std::uint8_t case_index);

// Every galley: text, rect and clip of four finite numbers, not inverted,
// and its `fully_visible` what the coordinates say on the 1000 x 650 screen.
Status<std::string> check_precise_galleys(const json::Value& galleys);
bool phase_galley_visible(const json::Value& galleys, std::string_view text);

// "track 0 · Newest · parameter(1, gain)", `ratio` for the adapter.
std::string expected_precise_query(std::uint8_t case_index);

// Each phase against its name, the packet log and the milestones.
Status<std::string> check_precise_phase(const json::Value& phase, std::size_t phase_index, std::uint8_t case_index,
                                        std::span<const json::Value> packets, const PreciseMilestones& milestones,
                                        std::string_view initial_sha256, std::string_view final_sha256);

// The first and the changed reference summaries, owned.
struct PreciseReferences {
    json::Document first;
    json::Document changed;
};
Result<PreciseReferences, std::string> check_precise_transitions(const json::Value& summary,
                                                                 std::span<const json::Value> phases,
                                                                 std::uint8_t case_index);

// The decoded project holds exactly the scripted scene, notes, stops and one
// replacement of the final design.
Status<std::string> check_precise_project(const synth::PerformanceProject& project, std::uint8_t case_index);

// The project check, then steps 2-10 on a stored case folder.
Result<PreciseReferences, std::string> check_precise_evidence(const std::filesystem::path& case_folder,
                                                              std::uint8_t case_index, const json::Value& summary,
                                                              const synth::PerformanceProject& project);

// ---- Capture checks ----

// The final patch text is the fixture's at quality x2 and exactly one
// revision was committed.
Status<std::string> check_authored_once(std::string_view final_text, std::string_view expected_text,
                                        std::uint64_t revision, std::uint64_t recorded_revision);
// A held packet lies in 24064..=24575, on the new generation's note, not releasing.
bool precise_held_in_window(std::uint64_t frame) noexcept;

// The authoring baseline taken right after the case opened.
struct PreciseAuthoring {
    std::string initial_text;
    std::uint64_t revision = 0;
};
// The patch text is the initial one, the revision counter the recorded one,
// the document at its save point and the undo history empty.
Result<bool, std::string> precise_authoring_unchanged(const AppState& state, const PreciseAuthoring& baseline);

// The observation's latest packet under the design it was taken for.
std::optional<service::PrecisePacket> precise_latest_packet(const service::SessionObservation& observation);
// Its packet history, oldest first, read the same way.
std::vector<service::PrecisePacket> precise_history_packets(const service::SessionObservation& observation);
// Its sample, or the observation error it carries.
Result<service::PreciseSample, std::string> precise_packet_sample(const service::PrecisePacket& packet);
// Renders up to `frame` (nothing when already past it).
Status<std::string> precise_advance_to(ObservationCollector& collector, std::uint64_t frame);

// Freeze released and the view closed: nothing observed, nothing authored;
// appends "closed".
Status<std::string> check_watch_freeze_close(AcceptanceUi& ui, ObservationCollector& collector,
                                             const PreciseAuthoring& baseline, std::vector<EvidenceJson>& phases);
// Note2 under the open Watch moves it to the new voice with a fresh
// history, same stream, token and query; appends "new_activation".
Status<std::string> check_open_watch_activation(AcceptanceUi& ui, ObservationCollector& collector,
                                                std::uint8_t case_index, const PreciseAuthoring& baseline,
                                                std::vector<EvidenceJson>& phases,
                                                const service::SessionObservation& previous_observation,
                                                const service::PrecisePacket& previous_packet);

class SavedReplayObserver;
// The end of a case's live replay: the observer finished, the replayed audio
// equal to the stored one from the unchanged project, the five "replayed-*"
// files written new; the replayed case record.
Result<EvidenceJson, std::string> check_precise_saved_replay(
    const std::filesystem::path& case_folder, SavedReplayObserver observer, std::uint8_t case_index,
    std::string_view project_bytes, std::string_view performance_bytes, const service::PrecisePacket& first,
    const service::PrecisePacket& changed, EvidenceJson first_clock, EvidenceJson changed_clock,
    std::vector<EvidenceJson> phases);

// ---- The set ----

// One case into its existing, empty folder; the case summary.
Result<EvidenceJson, std::string> capture_precise_case(const std::filesystem::path& case_folder,
                                                       std::uint8_t case_index);
// The case summary of a capture (all flags as verified by then).
EvidenceJson precise_case_summary(std::uint8_t case_index, EvidenceJson actual_first, EvidenceJson actual_changed,
                                  EvidenceJson::Object artifacts, std::uint64_t held_source_frame,
                                  std::uint64_t packets);

AcceptanceStatus precise_signals_acceptance_create(const std::filesystem::path& dir);
// The stored-set checks, each case replayed live under the Watch, then
// "replay.json" (created new: a folder replays successfully once).
AcceptanceStatus precise_signals_acceptance_replay(const std::filesystem::path& dir);

// The replay's checks of a stored set before anything plays: "create.json",
// then per case its identity and hash, plain artifact names and their
// digests, the re-encoded project and PCM, and the evidence. The reference
// summaries of each case, in case order.
Result<std::vector<PreciseReferences>, std::string> check_precise_set(const std::filesystem::path& dir);

}  // namespace orrin::vale::app
