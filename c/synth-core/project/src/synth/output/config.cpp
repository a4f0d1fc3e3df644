/*
 * Checks an output configuration before anything is built from it, and turns configuration errors
 * into text. Validation stops at the first violated rule, so the order of the checks decides which
 * error the caller sees. Optional sections that are unset skip their own checks, but some sections
 * require others to be present.
 */
#include "orrin/synth/output/config.hpp"

#include <algorithm>

#include "orrin/synth/schedule/channel.hpp"

namespace orrin::synth {

namespace {

constexpr std::uint64_t kMaxRecordingCapacity = 16384;

bool limits_valid(const SourceProgramLimits& l) noexcept {
    return l.events >= 1 && l.events <= 256 && l.frame_limit >= 1 && l.frame_limit <= 1'048'576 && l.pass_limit >= 1 &&
           l.pass_limit <= 1024;
}

}  // namespace

std::string OutputConfigError::message() const {
    if (const Own* own = std::get_if<Own>(&cause_)) {
        switch (*own) {
            case Own::SourceProgramLimits: return "invalid source-program callback limits";
            case Own::SourceProgramsNeedReplacements: return "source programs require track replacements";
            case Own::StructuralNeedsCommandRecording:
                return "structural recording requires command recording and track replacements";
        }
        // Reached when the stored value matches none of the cases above.
        return {};
    }
    // These two causes get their text from free functions, so they are handled before the generic
    // visit.
    if (const auto* e = std::get_if<RecordingError>(&cause_)) return synth::message(*e);
    if (const auto* e = std::get_if<pcm::AudioClockError>(&cause_)) return pcm::message(*e);
    return std::visit(
        [](const auto& e) -> std::string {
            // The lambda is instantiated for each alternative of the variant, including the ones
            // handled above that may lack a message member. The compile-time test lets those
            // compile and gives an empty string.
            if constexpr (requires { e.message(); }) {
                return e.message();
            } else {
                return {};
            }
        },
        cause_);
}

Status<OutputConfigError> validate_output_config(const OutputConfig& c) {
    using Own = OutputConfigError::Own;
    if (c.source_programs) {
        if (!limits_valid(*c.source_programs)) return fail(OutputConfigError(Own::SourceProgramLimits));
        if (!c.track_replacements) return fail(OutputConfigError(Own::SourceProgramsNeedReplacements));
    }
    if (c.observation) {
        const ObservationConfig& o = *c.observation;
        if (o.packets < 1 || o.packets > 64 || o.interval_us < 1 || o.interval_us > 1'000'000) {
            return fail(OutputConfigError(ObservationError::of(ObservationError::Kind::InvalidPolicy)));
        }
    }
    if (c.render_ahead) {
        ORRIN_TRY_WITH(c.render_ahead->validate(), OutputConfigError);
    }
    if (c.structural_recording) {
        const StructuralRecordingConfig& s = *c.structural_recording;
        // The snapshot count and the byte budget, at most 256 MiB, report the same
        // SnapshotCapacity error.
        if (s.snapshot_capacity < 1 || s.snapshot_capacity > 1'000'000 || s.byte_budget < 1 ||
            s.byte_budget > 268'435'456) {
            return fail(
                OutputConfigError(ReplacementRecordingError::of(ReplacementRecordingError::Kind::SnapshotCapacity)));
        }
        if (s.queue_capacity > kMaxRecordingCapacity) {
            return fail(OutputConfigError(RecordingError::InvalidCapacity));
        }
        // This comes after the range checks, so a bad capacity is reported ahead of a missing
        // dependency.
        if (!c.command_recording || !c.track_replacements) {
            return fail(OutputConfigError(Own::StructuralNeedsCommandRecording));
        }
    }
    // Capacity 16384 passes and 16385 fails, the same ceiling as the structural queue above.
    if (c.command_recording && *c.command_recording > kMaxRecordingCapacity) {
        return fail(OutputConfigError(RecordingError::InvalidCapacity));
    }
    if (c.frame_clock) {
        ORRIN_TRY_WITH(pcm::AudioClock::validate_bounds(*c.frame_clock), OutputConfigError);
    }
    return {};
}

// Gives the number of passes for a live input channel: its slot count, capped at 256, divided by
// 64 and rounded up. 64 slots give 1 pass, 65 give 2, and 256 or more give 4.
std::uint64_t live_input_pass_limit(std::uint64_t capacity) noexcept {
    const std::uint64_t slots = ScheduleChannel::slot_count(capacity);
    return (std::min<std::uint64_t>(slots, 256) + 63) / 64;
}

}  // namespace orrin::synth
