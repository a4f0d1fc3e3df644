// The engine-side half of a direct output, prepared on the output worker
// thread beside the device render state and moved once to the engine
// service's thread: the control ends of the rings, schedule and hand-offs,
// the clock and observation readers and the output scope's reader.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "orrin/pcm/clock/audio_clock.hpp"
#include "orrin/pcm/render_ahead/channel.hpp"
#include "orrin/pcm/waveform/writer/capture.hpp"
#include "orrin/sync/channel/owned/one_slot.hpp"
#include "orrin/synth/engine/telemetry.hpp"
#include "orrin/synth/output/prepared_output.hpp"
#include "orrin/synth/output/source_diagnostics.hpp"

namespace orrin::synth {

struct DirectOutputTelemetry {
    std::shared_ptr<LiveInputQueue> commands;
    std::shared_ptr<LiveInputQueue> returns;
    ScheduleProducer schedule;
    std::optional<sync::HandoffSender<SequenceUpdate>> sequence_updates;
    std::optional<EffectsHandoff> effects;
    std::shared_ptr<SourceProgramStatus> source_programs;
    std::optional<TimedMidiInput> timed_input;
    std::optional<RecorderConsumer> command_recording;
    std::optional<AttachedRecordingWriter> structural_recording;
    std::optional<ObservationClient> observation;
    std::optional<pcm::AudioClock> clock;
    std::shared_ptr<CallbackTiming> timing;
    // Render-ahead mode only: the production's counters.
    std::shared_ptr<const pcm::RenderAheadShared> render_ahead;
    std::optional<pcm::WaveformCaptureReader> scope;
    // Taken from the engine before it moved into the renderer, when it
    // tracks replacements.
    std::optional<ReplacementPublisher> replacements;
    // The reader's end of the renderer's source diagnostic ring.
    std::shared_ptr<SourceDiagnosticShared> diagnostics;
    // The engine's own record, which the render updates after each block
    // (the sounding voice count among it).
    std::shared_ptr<const EngineTelemetry> engine;
};

// The engine render's own status of a running output: the source program's
// failure, then a render-ahead production that ended or failed; else none.
std::optional<std::string> output_status_message(const DirectOutputTelemetry& telemetry);

// Called once the output's worker has stopped, so no device callback still
// uses the other halves: observation first, then recording, then the inputs.
void release_engine_telemetry(DirectOutputTelemetry telemetry);

// Moves one telemetry value once from the output worker to the engine side;
// a value nobody takes is dropped.
using TelemetrySender = sync::OneSlotSender<DirectOutputTelemetry>;
using TelemetryReceiver = sync::OneSlotReceiver<DirectOutputTelemetry>;

std::pair<TelemetrySender, TelemetryReceiver> telemetry_channel();

}  // namespace orrin::synth
