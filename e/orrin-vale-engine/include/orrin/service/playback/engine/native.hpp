// The live output of the engine worker: the standalone engine of a design on
// the default audio device (its default rate, 512-frame buffers, playback
// watch on), with the live graph, recording, observation, diagnostics, the
// output scope and the timed MIDI binding on the output's own schedule and
// frame clock.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "orrin/base/error.hpp"
#include "orrin/cpal/output/worker.hpp"
#include "orrin/infra/input/session/binding.hpp"
#include "orrin/service/playback/engine/worker.hpp"
#include "orrin/service/playback/replay/session.hpp"
#include "orrin/service/playback/session/describe.hpp"
#include "orrin/synth/output/direct/start.hpp"

namespace orrin::service {

inline constexpr std::uint32_t kLiveBlockFrames = 512;
inline constexpr std::uint64_t kLiveBlockCount = 2;
inline constexpr const char* kNoFrameClock = "Audio frame clock unavailable";

// How the live output reaches its device: the host, the realtime facility
// and the monotonic clock of cpal's output worker (tests inject their own).
struct LiveOutputOptions {
    cpal::OutputWorkerOptions worker;
    std::chrono::milliseconds telemetry_limit = synth::kTelemetryHandoffLimit;
};

// The output request of a live start: effects hand-off, scope, observation,
// replacements, and both recordings when recording. The frame clock's bounds
// are set at the device's rate when the output opens.
synth::OutputRequest live_output_request(bool record);

// The engine described for a design: one track of its patch, three when MIDI
// routing is on, and its effects on one bus so the live graph can swap them.
Result<EngineDescription, std::string> describe_live_design(const DesignRequest& design, const MidiRouting& routing,
                                                            const MusicalTime& time);

// Starts the direct output of `description` on the default device.
Result<synth::RunningOutput, std::string> open_live_output(const EngineDescription& description,
                                                           const dsp::SynthesisBudget* budget, bool record,
                                                           const LiveOutputOptions& options);
// The output's failure text (the playback watch first, then its render).
std::optional<std::string> check_live_output(const synth::RunningOutput& output);

// The binding of MIDI input 0 on the output's schedule and frame clock.
Result<TimedMidiBinding, std::string> timed_midi_binding(const synth::DirectOutputTelemetry& telemetry,
                                                         std::uint32_t sample_rate);

// The worker's opener of real live audio.
LiveOpener native_live_opener(LiveOutputOptions options = {});

// The worker's starter of saved performance replays on the default device.
ReplayStarter native_replay_starter(ReplaySessionOptions options = {});

// The system clock, the ALSA sequencer, live audio and replays on the
// default device.
WorkerServices native_services(LiveOutputOptions live = {}, ReplaySessionOptions replay = {});

}  // namespace orrin::service
