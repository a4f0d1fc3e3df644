// The two live-signals acceptance sets: the Signals view watched against an
// independent LFO oracle, and a saved performance observed while the
// application replays it. Here are their pure parts: the oracle, the packet
// writer of "packets.json", the replay fixture project and its frames, the
// progress text of the saved-replay wait, the digest stages and the replays
// of a stored folder (outside input: every read is capped and every digest
// checked before anything is decoded or rendered).
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "orrin/base/error.hpp"
#include "orrin/json/writer.hpp"
#include "orrin/service/playback/observation/precise.hpp"
#include "orrin/synth/modular/compile/storage/compiled.hpp"
#include "orrin/synth/modular/patch/patch.hpp"
#include "orrin/synth/project/document/project.hpp"
#include "orrin/vale/acceptance/acceptance_cli.hpp"
#include "orrin/vale/acceptance/acceptance_protocol.hpp"

namespace orrin::vale::app {

inline constexpr std::string_view kInvalidQuality = "Invalid quality";
inline constexpr std::string_view kSignalEvidenceDiffers = "Signal evidence hash/reference differs";
inline constexpr std::string_view kSignalReplayDiffers = "Fresh-process signal musical replay differs";
inline constexpr std::string_view kSavedSignalHashesDiffer = "Saved replay signal hashes differ";
inline constexpr std::string_view kSavedSignalPcmDiffers = "Fresh saved signal replay PCM differs";

// "create.json" and "packets.json" of both sets.
inline constexpr std::size_t kSignalRecordCap = std::size_t{16} << 20;

// "X1", "X2", "X4" exactly.
std::optional<synth::RenderQuality> signal_set_quality(std::string_view text) noexcept;
// X1 -> X2 -> X4 -> X1.
synth::RenderQuality next_render_quality(synth::RenderQuality quality) noexcept;

// ---- Independent LFO oracle, all in binary32 ----

// 2.0 / max(rate x k, 8000.0) (X2 as rate + rate); 0.00025 for an infinite
// oversampled rate.
float lfo_oracle_phase_step(std::uint32_t rate, synth::RenderQuality quality) noexcept;
// (frame + 1) x k steps from phase 0 (each step wraps at 1.0); the phase
// before the last one.
float lfo_oracle_phase(std::uint64_t frame, std::uint32_t rate, synth::RenderQuality quality) noexcept;
// sin(p x 6.2831855) at that phase.
float lfo_oracle_value(std::uint64_t frame, std::uint32_t rate, synth::RenderQuality quality) noexcept;

// The renders of the signals create: the freeze wait rate / 100 + 1024, the
// second track render rate / 100 + 511 and the last rate / 20 + 32.
struct SignalRenderFrames {
    std::uint64_t freeze = 0;
    std::uint64_t same_pitch = 0;
    std::uint64_t final = 0;
    friend bool operator==(const SignalRenderFrames&, const SignalRenderFrames&) = default;
};
SignalRenderFrames signal_render_frames(std::uint32_t rate) noexcept;

// The signals fixture: warm poly at `quality`, LFO 9 (sine, rate 2.0), a
// performance node 10, node 1 `fine` 17.25 and the one macro "Fine offset"
// 0.5 routed to `fine` with depth 1000.0.
synth::Patch signals_fixture_patch(synth::RenderQuality quality);

// ---- The packet writer ----

// "ProbeRequest { voice: Newest, taps: [Some(Parameter(ParameterKey { node:
// NodeId(1), parameter: Fine })), None, ...] }", a slot as Slot(n), a note as
// Identified(n), an output as Output { node: NodeId(n), port: p }.
std::string probe_request_text(const service::PrecisePacket& packet);
// The packet object, keys in byte order; `releasing` only when asked. A wide
// base or target writes an unfinished object and gives the wide-value text.
Status<std::string> signal_packet_to_json(json::Writer& w, const service::PrecisePacket& packet, bool releasing);
// The pretty array of the log's packets.
Result<std::string, std::string> signal_packets_text(std::span<const service::PrecisePacket> packets, bool releasing);

// ---- Replay fixture project ----

// Where the fixture take's events sit at rate R, in 64 bits: the second
// chord and the replacement at R / 4 + 8192, the take's end at R / 2 + 16384,
// the replay set's post-boundary target R / 4 + R / 50 + 10240 and its
// standard advance R / 100 + 512.
struct ReplayFixtureFrames {
    std::uint64_t parameter_change = 4096;
    std::uint64_t second_chord = 0;
    std::uint64_t take_end = 0;
    std::uint64_t post_boundary_target = 0;
    std::uint64_t standard_advance = 0;
    friend bool operator==(const ReplayFixtureFrames&, const ReplayFixtureFrames&) = default;
};
ReplayFixtureFrames replay_fixture_frames(std::uint32_t rate) noexcept;

// Warm poly at `quality`, node 1 `fine` = `fine`, a performance node 9;
// compiled without limits. A fixture that does not compile stops the process.
synth::compile::CompiledPatchHandle compile_fixture_patch(synth::RenderQuality quality, float fine);
// Three tracks of patch A (8 voices each) at `rate`, the seven commands, one
// scene replacement by patch B (next quality, `fine` 123.0) at the second
// chord; the first refusal's text.
Result<synth::PerformanceProject, std::string> build_replay_fixture_project(std::uint32_t rate,
                                                                            synth::RenderQuality quality);

// ---- Saved-replay progress ----

// What the progress wait describes a failure with.
struct SavedProgressState {
    std::uint64_t previous_packet_frame = 0;
    std::optional<std::uint64_t> latest_packet_frame;
    std::uint64_t source_frame = 0;
    std::uint64_t submitted_frame = 0;
    bool source_finished = false;
    std::uint64_t window_end = 0;
    std::uint64_t output_steps = 0;
    std::uint64_t start_submitted = 0;
    std::uint64_t selection_token = 0;
    std::uint64_t previous_token = 0;
};
std::string describe_saved_progress(const SavedProgressState& state);
// The did-not-advance failure: the description without start and tokens.
std::string saved_progress_did_not_advance(const SavedProgressState& state);
// ceil(max(window end - submitted, 0) / 512) + 1.
std::uint64_t saved_progress_steps(std::uint64_t window_end, std::uint64_t start_submitted) noexcept;

// ---- Stored folders ----

// The signals replay's digest stage: the four digests, then the PCM equal to
// the reference; else the evidence text.
AcceptanceStatus check_signal_digests(std::string_view create_text, std::string_view project_bytes,
                                      std::string_view pcm, std::string_view reference, std::string_view packets);
// The same stage of the replay-signals set, with its own text.
AcceptanceStatus check_replay_signal_digests(std::string_view create_text, std::string_view project_bytes,
                                             std::string_view pcm, std::string_view reference,
                                             std::string_view packets);

// The replay-signals create's writes after the observer finished, in order:
// "performance.f32le", "reference.f32le", "packets.json", "performance.wav",
// "commands.json", then "create.json" over the project read back. The folder
// already holds "performance.bnproj".
struct ReplaySignalsRun {
    std::uint32_t rate = 0;
    std::string_view quality;
    std::span<const float> observed_pcm;
    std::span<const float> reference_pcm;
    std::span<const service::PrecisePacket> packets;
};
AcceptanceStatus write_replay_signals_folder(const std::filesystem::path& dir, const synth::PerformanceProject& project,
                                             const ReplaySignalsRun& run);

// The fixture patch watched through the Signals view on the observation
// collector; the folder is made only after every check passed.
AcceptanceStatus signals_acceptance_create(std::string_view folder, std::uint32_t rate, std::string_view quality);
// The replay fixture saved, opened through the Perform menu and watched
// through the Signals view while the application replays it.
AcceptanceStatus replay_signals_acceptance_create(std::string_view folder, std::uint32_t rate,
                                                  std::string_view quality);
AcceptanceStatus signals_acceptance_replay(std::string_view folder);
AcceptanceStatus replay_signals_acceptance_replay(std::string_view folder);

AcceptanceStatus signals_create_row(const AcceptanceArgs& call);
AcceptanceStatus replay_signals_create_row(const AcceptanceArgs& call);
AcceptanceStatus signals_replay_row(const AcceptanceArgs& call);
AcceptanceStatus replay_signals_replay_row(const AcceptanceArgs& call);

}  // namespace orrin::vale::app
