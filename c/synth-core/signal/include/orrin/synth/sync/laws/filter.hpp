// The filter law: output samples of a sync oscillator from the wave law's
// integrals, through the two-sample triangle kernel or the four-sample cubic
// B-spline kernel (smoother foldback, two samples late). Per-sample work is
// bounded and allocates nothing.
#pragma once

#include <array>
#include <cstdint>

#include "orrin/synth/modular/patch/selectors.hpp"
#include "orrin/synth/sync/laws/phase.hpp"
#include "orrin/synth/sync/laws/wave.hpp"

namespace orrin::synth {

// Law kinds: a triangle state with a previous sample, one without (after
// construction or a phase reset), and a cubic state.
enum class SyncLawKind : std::uint8_t { triangle = 1, triangle_fresh = 2, cubic = 3 };

struct SyncWidthOffset {
    double width = 0.5;
    double offset = 0.0;
};

struct SyncPrevious {
    SyncStep step;
    SyncWidthOffset shape;
};

struct SyncRenderParams {
    double width = 0.5;   // resolved with sync_pulse_width
    double offset = 0.0;  // resolved with sync_phase_offset
    SyncLawSettings settings;
};

// Single-wave oscillator law state.
struct SyncWaveLaw {
    SyncPhaseState phase;
    SyncShape shape = SyncShape::sine;
    SyncLawKind kind = SyncLawKind::triangle_fresh;
    SyncPrevious previous;
    std::array<double, 3> accumulators{};
    bool initialised = false;
};

// Multi-wave oscillator law state: one path, four shapes (sine, saw, pulse, triangle).
struct SyncMultiWaveLaw {
    SyncPhaseState phase;
    SyncLawKind kind = SyncLawKind::triangle_fresh;
    SyncPrevious previous;
    std::array<std::array<double, 3>, 4> accumulators{};
    bool initialised = false;
};

struct SyncSample {
    SyncStep step;
    double output = 0.0;
    double plain = 0.0;  // the shape read directly at the sample's start
};

struct SyncMultiSample {
    SyncStep step;
    std::array<double, 4> outputs{};
    std::array<double, 4> plain{};
};

// The triangle filter for one shape; `previous` null when there is none.
double sync_triangle_filter(const SyncPrevious* previous, SyncWidthOffset width_offset, const SyncStep& current,
                            SyncShape shape) noexcept;

namespace sync_law {

// Law state at `rate` (sanitise with sync_law_rate) with the start phases set.
SyncWaveLaw make_wave_law(float rate, SyncFilter filter, SyncShape shape, double leading_phase,
                          double following_phase) noexcept;
SyncMultiWaveLaw make_multi_wave_law(float rate, SyncFilter filter, double leading_phase,
                                     double following_phase) noexcept;

SyncSample render_sample(SyncWaveLaw& law, const SyncRenderParams& params, const SyncDrive& drive) noexcept;
SyncMultiSample render_multi_wave(SyncMultiWaveLaw& law, const SyncRenderParams& params,
                                  const SyncDrive& drive) noexcept;

void set_phase_pair(SyncWaveLaw& law, double leading_phase, double following_phase) noexcept;
void set_phase_pair_multi_wave(SyncMultiWaveLaw& law, double leading_phase, double following_phase) noexcept;

// Checkpoint copy; the two states must use the same filter.
void restore(SyncWaveLaw& target, const SyncWaveLaw& source) noexcept;
void restore_multi_wave(SyncMultiWaveLaw& target, const SyncMultiWaveLaw& source) noexcept;

}  // namespace sync_law
}  // namespace orrin::synth
