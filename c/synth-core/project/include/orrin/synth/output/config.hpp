// The output options of a standalone engine, checked in a fixed order before
// the engine is built for output, and the sizes derived from them. Every
// refusal shows as the one text of the error that caused it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "orrin/base/error.hpp"
#include "orrin/pcm/clock/audio_clock.hpp"
#include "orrin/synth/engine/error.hpp"
#include "orrin/synth/observation/error.hpp"
#include "orrin/synth/offline/error.hpp"
#include "orrin/synth/offline/render_ahead_config.hpp"
#include "orrin/synth/recording/error.hpp"
#include "orrin/synth/recording/replacement_error.hpp"

namespace orrin::synth {

// The limits of one source-program callback.
struct SourceProgramLimits {
    std::uint64_t events = 0;       // 1..=256
    std::uint32_t frame_limit = 0;  // 1..=1048576
    std::uint32_t pass_limit = 0;   // 1..=1024
};

struct StructuralRecordingConfig {
    std::uint64_t snapshot_capacity = 0;  // 1..=1000000
    std::uint64_t byte_budget = 0;        // 1..=268435456
    std::uint64_t queue_capacity = 0;     // at most 16384
};

struct ObservationConfig {
    std::uint64_t packets = 0;      // 1..=64
    std::uint32_t interval_us = 0;  // 1..=1000000
};

struct OutputConfig {
    bool track_replacements = false;
    std::optional<SourceProgramLimits> source_programs;
    std::optional<std::uint64_t> command_recording;  // capacity, at most 16384
    std::optional<StructuralRecordingConfig> structural_recording;
    std::optional<ObservationConfig> observation;
    std::optional<RenderAheadConfig> render_ahead;
    std::optional<pcm::AudioClockBounds> frame_clock;
};

class OutputConfigError {
public:
    // The refusals that no other error names.
    enum class Own : std::uint8_t {
        SourceProgramLimits = 0,
        SourceProgramsNeedReplacements = 1,
        StructuralNeedsCommandRecording = 2,
    };
    using Cause = std::variant<Own, ObservationError, OfflineOutputError, ReplacementRecordingError, RecordingError,
                               pcm::AudioClockError, OutputRenderError>;

    OutputConfigError(Cause cause) : cause_(std::move(cause)) {}

    const Cause& cause() const noexcept { return cause_; }
    std::string message() const;

    friend bool operator==(const OutputConfigError&, const OutputConfigError&) = default;

private:
    Cause cause_;
};

// Source programs, observation, render-ahead, structural and command
// recording, frame-clock bounds, in this order; the first refusal ends it.
Status<OutputConfigError> validate_output_config(const OutputConfig& config);

// The live-input pass limit of an output whose schedule was asked for
// `capacity` commands (0 means 1024): one pass of 64 commands per 64 slots,
// at most 4.
std::uint64_t live_input_pass_limit(std::uint64_t capacity) noexcept;

}  // namespace orrin::synth
