// Everything the device callback of a standalone engine's output needs,
// assembled before the stream starts: the live-input and return rings, the
// schedule channel, the effects hand-off, source programs, timed MIDI input,
// command and structural recording, observation, the output engine renderer
// and, when asked, a waveform capture. Whatever was made before a refusal is
// released again.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "orrin/base/error.hpp"
#include "orrin/pcm/waveform/writer/capture.hpp"
#include "orrin/synth/engine/effects/handoff.hpp"
#include "orrin/synth/engine/error.hpp"
#include "orrin/synth/output/config.hpp"
#include "orrin/synth/output/engine.hpp"
#include "orrin/synth/output/source_publication.hpp"
#include "orrin/synth/output/timed_midi.hpp"

namespace orrin::synth {

// The output's options with what only the start request knows.
struct OutputRequest {
    OutputConfig config;
    bool output_effects = false;
    bool waveform_capture = false;
    // 0 means 1024; at most 16384.
    std::uint64_t schedule_capacity = 0;
};

class PreparedOutputError {
public:
    enum class Own : std::uint8_t { ScheduleCapacity = 0 };
    using Cause = std::variant<Own, OutputRenderError, OfflineOutputError, pcm::AudioClockError, RecordingError,
                               ReplacementRecordingError, ObservationError, pcm::WaveformCaptureError>;

    PreparedOutputError(Cause cause) : cause_(std::move(cause)) {}

    const Cause& cause() const noexcept { return cause_; }
    std::string message() const;

    friend bool operator==(const PreparedOutputError&, const PreparedOutputError&) = default;

private:
    Cause cause_;
};

struct PreparedOutput {
    static constexpr std::uint64_t kReturnRingCapacity = 8;

    // The engine comes built for output; `engine_rate` is its rate, the
    // device's rate sizes the waveform capture.
    static Result<PreparedOutput, PreparedOutputError> create(Engine engine, const OutputRequest& request,
                                                              float engine_rate, std::uint32_t device_rate);

    std::shared_ptr<LiveInputQueue> commands;
    std::shared_ptr<LiveInputQueue> returns;
    ScheduleProducer schedule;
    std::optional<sync::HandoffSender<SequenceUpdate>> sequence_updates;
    std::optional<EffectsHandoff> effects;
    std::shared_ptr<SourceProgramStatus> source_programs;
    // Names the output's programs in the groups that publish them.
    std::optional<SourceProgramPublisher> source_publisher;
    std::optional<TimedMidiInput> timed_input;
    std::optional<RecorderConsumer> command_recording;
    std::optional<AttachedRecordingWriter> structural_recording;
    std::optional<ObservationClient> observation;
    std::optional<std::pair<pcm::WaveformCaptureWriter, pcm::WaveformCaptureReader>> capture;
    OutputEngineRenderer renderer;
};

}  // namespace orrin::synth
