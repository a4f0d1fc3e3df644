// The timed-input oracle's integer reference: where every simulated MIDI
// message and keyboard event must land, computed from the sample rate alone.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "orrin/base/error.hpp"
#include "orrin/pcm/clock/host_instant.hpp"
#include "orrin/synth/engine/command.hpp"
#include "orrin/synth/project/document/project.hpp"

namespace orrin::service {

struct TimedInputReference {
    std::uint32_t rate = 0;
    // Three 512-frame blocks in nanoseconds, rounded up, plus 2 ms.
    std::uint64_t delay_ns = 0;
    // The reset frame (the cutoff): frames(3 ms).
    std::uint64_t f1 = 0;
    // frames(20 ms).
    std::uint64_t f2 = 0;
    // f1 + f2 + rate / 100.
    std::uint64_t keyboard_end = 0;
    // f1 + f2 + rate / 10.
    std::uint64_t end = 0;

    // The frame of an event `offset_ns` after the base instant: (delay + offset) × rate
    // in seconds, rounded half up.
    std::uint64_t frames(std::uint64_t offset_ns) const noexcept;
};

// `rate` must not be zero (the policy refuses it first).
TimedInputReference timed_input_reference(std::uint32_t rate) noexcept;

class MidiInputSession;

// One simulated MIDI message the session must deliver: its device time, its
// arrival after the phase's base instant and its offset from the
// connection's first device time, all in microseconds.
struct ExpectedDelivery {
    std::uint64_t device_microseconds = 0;
    std::uint64_t callback_microseconds = 0;
    std::uint64_t event_offset_microseconds = 0;
};

// Where one delivered message was placed; a cancelled one was scheduled and
// then withdrawn by the reset before its frame, so it has no applied frame.
struct FrameMapping {
    std::optional<std::uint64_t> applied_frame;
    std::uint64_t generation = 0;
    std::uint64_t device_microseconds = 0;
    std::uint64_t callback_microseconds = 0;
    std::uint64_t event_offset_microseconds = 0;
    std::uint64_t origin_frame = 0;
    std::uint64_t requested_frame = 0;
    bool cancelled = false;
    friend bool operator==(const FrameMapping&, const FrameMapping&) = default;
};

struct TimedInputOracleResult {
    synth::PerformanceProject project;
    // Interleaved stereo, left first.
    std::vector<float> native_pcm;
    std::vector<float> reference_pcm;
    std::vector<FrameMapping> mappings;
    std::uint64_t delay_ns = 0;
    std::uint64_t cutoff_frame = 0;
};

// Plays fixed simulated MIDI packets and keyboard events through the live
// input path (fixture MIDI session, live graph, schedule and engine) on this
// thread and checks frames, the reset, the applied commands and the PCM
// against integer and direct-engine references. Quality 0, 1 or 2.
Result<TimedInputOracleResult, std::string> run_timed_input_oracle(std::uint32_t rate, std::uint8_t quality);

// Polls one message per expected delivery at `poll` and checks that it was
// scheduled on `base_frame` + frames(offset); appends its mapping.
Status<std::string> verify_requested_frames(MidiInputSession& session, const TimedInputReference& reference,
                                            std::span<const ExpectedDelivery> expected, pcm::HostInstant poll,
                                            std::uint64_t base_frame, std::vector<FrameMapping>& mappings);

// The timed commands the native run must apply, in order: the keyboard note
// start at frame 0 first, so that a direct engine fed this list alone plays
// what the native run played.
std::vector<synth::TimedCommand> literal_reference_trace(const TimedInputReference& reference);

// A second engine from the project's scene, fed the literal trace directly
// in pieces of at most 193 frames up to the end frame.
Result<std::vector<float>, std::string> render_direct_reference(const synth::PerformanceProject& project,
                                                                const TimedInputReference& reference);

}  // namespace orrin::service
