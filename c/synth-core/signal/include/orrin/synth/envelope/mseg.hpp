// The multi-segment envelope engine behind the function generator: 1..=64
// segments moving from the current level to their targets over durations with
// curvatures, a loop range, a hold point, a release segment and four
// per-sample inputs (gate, trigger, reset, hold). Ramps are evaluated in
// double-double arithmetic and rounded once to binary64. A tick never
// allocates, locks or fails.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "orrin/synth/numeric/compensated.hpp"

namespace orrin::synth {

inline constexpr std::size_t kMsegMaxSegments = 64;

// Binary64 keeps segments and levels in binary64 with double-double ramps; the
// legacy engine keeps segment fields, initial_value and time_scale in binary32
// and evaluates ramps with a compensated binary64 recurrence.
enum class MsegPrecision : std::uint8_t { Binary64, Legacy };

struct MsegSegment {
    double duration_ms = 100.0;  // 0 makes the segment a jump
    double target = 0.0;
    double curve = 0.0;  // 0 straight, > 0 slow start, < 0 fast start

    // Duration non-finite -> 100, then 0..=60000; target non-finite -> 0, then
    // +-1000000; curve non-finite -> 0, then +-8.
    static MsegSegment sanitize(const MsegSegment& raw) noexcept;
    // The binary32 form: each field rounded to binary32 first.
    static MsegSegment sanitize_binary32(const MsegSegment& raw) noexcept;
    static MsegSegment sanitize(const MsegSegment& raw, MsegPrecision precision) noexcept;

    friend bool operator==(const MsegSegment&, const MsegSegment&) = default;
};

struct MsegSettings {
    double initial_value = 0.0;
    double time_scale = 1.0;
    std::uint8_t loop_mode = 0;  // 0 off, 1 while gate, 2 (or more) always
    std::uint32_t loop_start = 0;
    std::uint32_t loop_end = 0;
    bool sustain_enabled = false;
    std::uint32_t sustain_point = 0;
    std::uint32_t release_start = 0;  // the segment count means gate-off finishes
    bool restart_initial = false;     // every start resets the level to initial_value

    static MsegSettings sanitize(const MsegSettings& raw, std::size_t segment_count,
                                 MsegPrecision precision = MsegPrecision::Binary64) noexcept;

    friend bool operator==(const MsegSettings&, const MsegSettings&) = default;
};

enum class MsegPhase : std::uint8_t { Idle, Running, Holding, Stalled, Finished };

struct MsegFrame {
    double value = 0.0;
    double progress = 0.0;
    bool has_segment = false;
    std::uint32_t segment = 0;
    bool active = false;       // Running, Holding or Stalled
    bool segment_end = false;  // a segment completed during this tick
    bool looped = false;       // a loop jump happened during this tick
    bool finished = false;
    bool stalled = false;
};

// One segment's level evaluator: S + (T - S) shape(k / m) after k steps.
class SegmentRamp {
public:
    void start(double from, double to, double curve, std::uint64_t steps,
               MsegPrecision precision = MsegPrecision::Binary64) noexcept;
    double next() noexcept;

    using Pair = dd::Pair;

    friend bool operator==(const SegmentRamp&, const SegmentRamp&) = default;

private:
    enum class Law : std::uint8_t { Flat, Straight, Series, Recurrence, Compensated };

    double level(Pair shape) const noexcept;

    Law law_ = Law::Flat;
    double from_ = 0.0;
    double to_ = 0.0;
    double curve_ = 0.0;
    std::uint64_t step_ = 0;
    std::uint64_t steps_ = 1;
    Pair from_scaled_;
    Pair span_scaled_;  // (T - S) x 2^512, exact
    Pair series_norm_;  // N(c)
    Pair accumulator_;  // Compensated: position and its compensation term
    double d_ = 0.0;
    double b_ = 0.0;
};

class MsegEngine {
public:
    // segments: 1..=64 sanitised segments. Rate: 48000 when not finite, else
    // clamped to 8000..=1536000 Hz. Starts Idle at the initial value.
    MsegEngine(bool gated, std::span<const MsegSegment> segments, const MsegSettings& raw, double rate,
               MsegPrecision precision = MsegPrecision::Binary64) noexcept;

    MsegFrame tick(bool gate, bool trigger, bool reset, bool hold) noexcept;
    // Enters the first segment as a rising gate or trigger does (from the
    // initial value when the settings restart there).
    void start() noexcept;
    void update_settings(const MsegSettings& raw) noexcept;
    // Re-times the current segment from its stored values, keeping elapsed.
    void retime_segment() noexcept;
    // Stores a changed segment (sanitised here) and re-times what runs on it.
    void update_segment(std::size_t index, const MsegSegment& raw) noexcept;
    // Exact copy of an engine with the same segment count.
    void copy_state_from(const MsegEngine& other) noexcept;

    MsegPhase phase() const noexcept { return phase_; }
    double value() const noexcept { return value_; }
    std::uint32_t segment() const noexcept { return segment_; }
    std::uint64_t elapsed() const noexcept { return elapsed_; }
    std::uint64_t length() const noexcept { return length_; }
    std::size_t segment_count() const noexcept { return count_; }
    double rate() const noexcept { return rate_; }
    MsegPrecision precision() const noexcept { return precision_; }
    // Whether gate-off selects the release segment (false: the one-shot form).
    bool gated() const noexcept { return gated_; }
    const MsegSettings& settings() const noexcept { return settings_; }

private:
    std::uint64_t length_of(std::uint32_t index) const noexcept;
    void begin(std::uint32_t index) noexcept;
    void restart_ramp() noexcept;
    void enter_after(std::uint32_t index, bool gate) noexcept;
    void settle(bool gate) noexcept;
    void release() noexcept;
    MsegFrame frame() const noexcept;

    std::array<MsegSegment, kMsegMaxSegments> segments_{};
    std::size_t count_ = 0;
    double rate_ = 48000.0;
    MsegPrecision precision_ = MsegPrecision::Binary64;
    bool gated_ = true;
    MsegSettings settings_;
    double value_ = 0.0;
    MsegPhase phase_ = MsegPhase::Idle;
    std::uint32_t segment_ = 0;
    std::uint64_t elapsed_ = 0;
    std::uint64_t length_ = 0;
    SegmentRamp ramp_;
    bool last_gate_ = false;
    bool last_trigger_ = false;
    bool reset_primed_ = false;
    bool released_ = false;
    bool segment_end_ = false;
    bool looped_ = false;
};

}  // namespace orrin::synth
