// The phase law of a synchronised oscillator pair: a drift-free phase
// accumulator and the one-sample step that restarts, reverses or pulls the
// following oscillator when the leader (or an external edge) syncs it. The
// step describes the follower's path inside the sample as at most two straight
// segments, which the wave law integrates exactly.
#pragma once

#include <array>
#include <cstdint>

namespace orrin::synth {

// Largest double below 1: read phases are clamped to it.
inline constexpr double kPhaseBelowOne = 0.9999999999999999;

struct PhaseAdvance {
    bool wrapped = false;
    double wrap_time = 0.0;
    std::int8_t direction = 0;  // +1 forward wrap, -1 backward wrap, 0 none
    double start_phase = 0.0;
    double end_phase = 0.0;
};

// A position in [0, period) held as an unevaluated sum hi + lo. Steps are
// formed exactly (product plus its fma error) and added with two-sum, so a long
// run of advances equals the exact sum to the double-double's rounding.
class PrecisePhase {
public:
    PrecisePhase() noexcept = default;
    explicit PrecisePhase(double period) noexcept : period_(period) {}

    // Position = (phase mod 1) × period exactly; a non-finite phase counts as 0.
    void set_phase(double phase) noexcept;
    // The phase in cycles minus x, from the accumulator with compensation.
    double relative_phase(double x) const noexcept;
    // The phase in cycles clamped to [0, kPhaseBelowOne].
    double phase() const noexcept;
    PhaseAdvance advance(double velocity, double duration) noexcept;

    double position_hi() const noexcept { return hi_; }
    double position_lo() const noexcept { return lo_; }
    double period() const noexcept { return period_; }

    friend bool operator==(const PrecisePhase&, const PrecisePhase&) = default;

private:
    double hi_ = 0.0;
    double lo_ = 0.0;
    double period_ = 1.0;
};

enum class SyncMode : std::uint8_t { free = 0, hard = 1, reverse = 2, soft = 3 };

struct SyncLawSettings {
    double target = 0.0;    // reduced modulo 1; non-finite counts as 0
    double pull = 1.0;      // non-finite counts as 1; clamped to [0, 1]
    std::uint8_t mode = 0;  // SyncMode; values above 3 count as soft
};

enum class SyncSource : std::uint8_t { external_idle = 0, external_edge = 1, leader = 2 };

struct SyncDrive {
    SyncSource source = SyncSource::leader;
    double edge_time = 0.0;  // for external_edge, the edge inside the sample (0..1)
    double leading_hz = 440.0;
    double following_hz = 440.0;
};

struct SyncPhaseState {
    PrecisePhase leader;
    PrecisePhase follower;
    float rate = 48000.0f;
    std::int8_t direction = 1;
    friend bool operator==(const SyncPhaseState&, const SyncPhaseState&) = default;
};

// One straight piece of the follower's path: phase(t) = phase + slope × (t − start).
struct SyncSegment {
    double start = 0.0;
    double end = 1.0;
    double phase = 0.0;  // in [0, 1) at `start`
    double slope = 0.0;  // cycles per sample, signed by the direction
    double at(double t) const noexcept { return phase + slope * (t - start); }
};

struct SyncStep {
    std::uint64_t leader_wrapped = 0;
    double leader_wrap_time = 0.0;
    std::int8_t leader_direction = 0;
    std::uint64_t synced = 0;
    double sync_time = 0.0;
    double phase_at_sync = 0.0;
    double phase_after_sync = 0.0;
    std::int8_t direction_before = 1;
    std::int8_t direction_after = 1;
    double leader_start = 0.0;
    double leader_end = 0.0;
    double follower_start = 0.0;
    double follower_end = 0.0;
    std::array<SyncSegment, 2> segments{};
    std::uint64_t segment_count = 1;
    std::int8_t final_direction = 1;
};

// A node's sample rate for the law: non-finite → 48000, clamped to [8000, 1536000].
float sync_law_rate(double rate) noexcept;

namespace sync_law {

// Phase state at `rate` (already sanitised) with both phases 0 and direction +1.
SyncPhaseState make_phase_state(float rate) noexcept;
// Advances leader and follower by one sample and applies the sync law.
SyncStep phase_step(SyncPhaseState& state, const SyncLawSettings& settings, const SyncDrive& drive) noexcept;

}  // namespace sync_law
}  // namespace orrin::synth
