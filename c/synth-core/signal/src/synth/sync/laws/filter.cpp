/*
 * Renders filtered samples of a synced oscillator, for one shape or for four shapes sharing one
 * phase motion. A render call advances the phases once through phase_step, filters the resulting
 * segments, and also reads an unfiltered value. The triangle filter needs the previous step, while
 * the cubic filter carries three accumulators per shape, so a law must be rendered in sample
 * order. Setting the phases discards that history, and restore copies it between laws of the same
 * filter family.
 */
#include "orrin/synth/sync/laws/filter.hpp"

#include <algorithm>

#include "orrin/base/assert.hpp"

namespace orrin::synth {

namespace {

constexpr std::array<SyncShape, 4> kMultiShapes{SyncShape::sine, SyncShape::saw, SyncShape::pulse, SyncShape::triangle};

double clamp_unit(double v) noexcept { return std::clamp(v, -1.0, 1.0); }

SyncWidthOffset resolve(const SyncRenderParams& params) noexcept {
    return {sync_pulse_width(params.width), sync_phase_offset(params.offset)};
}

// The phase the plain (unfiltered) value is read at.
double plain_phase(const SyncStep& step) noexcept {
    // A sync at time 0 has replaced the start phase before any motion, so the value is read after
    // the jump.
    return step.synced != 0 && step.sync_time == 0.0 ? step.phase_after_sync : step.follower_start;
}

double plain_value(SyncShape shape, const SyncStep& step, SyncWidthOffset wo) noexcept {
    return sync_shape_value(shape, plain_phase(step) + wo.offset, wo.width);
}

// One cubic-filter sample; primes the accumulators as a constant past first.
double cubic_output(std::array<double, 3>& acc, bool initialised, SyncShape shape, const SyncStep& step,
                    SyncWidthOffset wo) noexcept {
    if (!initialised) {
        const double v = sync_shape_value(shape, step.follower_start + wo.offset, wo.width);
        // A constant v has cubic B-spline moments v/24, 11v/24, 11v/24 and v/24. These starting
        // sums are what such a past leaves behind: the output is 23v/24 + v/24 = v, and the next
        // accumulators come out the same again.
        acc = {23.0 / 24.0 * v, v / 2.0, v / 24.0};
    }
    const std::array<double, 4> m = wave_law::cubic_moments(shape, step, wo.width, wo.offset);
    const double out = clamp_unit(acc[0] + m[0]);
    // One step contributes to four outputs: m[0] now, and m[1], m[2] and m[3] one, two and three
    // calls later. The sums move down one place per call and stay unclamped, since clamping
    // applies to the output alone.
    acc = {acc[1] + m[1], acc[2] + m[2], m[3]};
    return out;
}

// Covers both triangle and triangle_fresh, which differ only in whether a previous step is usable.
bool is_triangle(SyncLawKind kind) noexcept { return kind != SyncLawKind::cubic; }

SyncLawKind kind_of(SyncFilter filter) noexcept {
    return filter == SyncFilter::Cubic ? SyncLawKind::cubic : SyncLawKind::triangle_fresh;
}

}  // namespace

// The weight is t over the previous step and 1 - t over the current one, so it peaks where they
// meet. Each half has area 0.5, so a constant 1 gives 0.5 + 0.5 = 1. The previous step is
// integrated with the width and offset it was rendered with. Without one, the past is taken as
// constant at the current start value, which gives the 0.5 factor.
double sync_triangle_filter(const SyncPrevious* previous, SyncWidthOffset width_offset, const SyncStep& current,
                            SyncShape shape) noexcept {
    const double first =
        previous != nullptr
            ? wave_law::weighted_integral(shape, previous->step, previous->shape.width, previous->shape.offset, 0.0,
                                          1.0)
            : 0.5 * sync_shape_value(shape, current.follower_start + width_offset.offset, width_offset.width);
    const double second =
        wave_law::weighted_integral(shape, current, width_offset.width, width_offset.offset, 1.0, -1.0);
    return clamp_unit(first + second);
}

namespace sync_law {

SyncWaveLaw make_wave_law(float rate, SyncFilter filter, SyncShape shape, double leading_phase,
                          double following_phase) noexcept {
    SyncWaveLaw law;
    law.phase = make_phase_state(rate);
    law.shape = shape;
    // Must precede set_phase_pair, which reads kind to decide what to reset.
    law.kind = kind_of(filter);
    set_phase_pair(law, leading_phase, following_phase);
    return law;
}

SyncMultiWaveLaw make_multi_wave_law(float rate, SyncFilter filter, double leading_phase,
                                     double following_phase) noexcept {
    SyncMultiWaveLaw law;
    law.phase = make_phase_state(rate);
    law.kind = kind_of(filter);
    set_phase_pair_multi_wave(law, leading_phase, following_phase);
    return law;
}

SyncSample render_sample(SyncWaveLaw& law, const SyncRenderParams& params, const SyncDrive& drive) noexcept {
    const SyncWidthOffset wo = resolve(params);
    SyncSample out;
    out.step = phase_step(law.phase, params.settings, drive);
    if (law.kind == SyncLawKind::cubic) {
        out.output = cubic_output(law.accumulators, law.initialised, law.shape, out.step, wo);
        law.initialised = true;
    } else {
        // In the triangle_fresh state the stored step is stale or unset, so a null pointer selects
        // the constant past.
        const SyncPrevious* previous = law.kind == SyncLawKind::triangle ? &law.previous : nullptr;
        out.output = sync_triangle_filter(previous, wo, out.step, law.shape);
        // Stored only after filtering, because previous points at this same field; writing it
        // earlier would feed the current step in twice.
        law.previous = {out.step, wo};
        law.kind = SyncLawKind::triangle;
    }
    out.plain = plain_value(law.shape, out.step, wo);
    return out;
}

SyncMultiSample render_multi_wave(SyncMultiWaveLaw& law, const SyncRenderParams& params,
                                  const SyncDrive& drive) noexcept {
    const SyncWidthOffset wo = resolve(params);
    SyncMultiSample out;
    out.step = phase_step(law.phase, params.settings, drive);
    const SyncPrevious* previous = law.kind == SyncLawKind::triangle ? &law.previous : nullptr;
    // The shapes share one step, so the phases advance once per sample and not once per shape. The
    // flag and the previous step change after the loop: setting initialised inside it would leave
    // the second to fourth shapes unprimed.
    for (std::size_t i = 0; i < kMultiShapes.size(); ++i) {
        const SyncShape shape = kMultiShapes[i];
        out.outputs[i] = law.kind == SyncLawKind::cubic
                             ? cubic_output(law.accumulators[i], law.initialised, shape, out.step, wo)
                             : sync_triangle_filter(previous, wo, out.step, shape);
        out.plain[i] = plain_value(shape, out.step, wo);
    }
    if (law.kind == SyncLawKind::cubic) {
        law.initialised = true;
    } else {
        law.previous = {out.step, wo};
        law.kind = SyncLawKind::triangle;
    }
    return out;
}

namespace {
void reset_phases(SyncPhaseState& phase, double leading_phase, double following_phase) noexcept {
    phase.leader.set_phase(leading_phase);
    phase.follower.set_phase(following_phase);
    // A reverse sync may have left the follower running backwards, so the direction is reset along
    // with the phases.
    phase.direction = 1;
}
}  // namespace

void set_phase_pair(SyncWaveLaw& law, double leading_phase, double following_phase) noexcept {
    reset_phases(law.phase, leading_phase, following_phase);
    // Going back to triangle_fresh is enough to retire the old previous step, which can stay in
    // place because renders ignore it in that state.
    if (law.kind != SyncLawKind::cubic) law.kind = SyncLawKind::triangle_fresh;
    law.accumulators = {};
    law.initialised = false;
}

void set_phase_pair_multi_wave(SyncMultiWaveLaw& law, double leading_phase, double following_phase) noexcept {
    reset_phases(law.phase, leading_phase, following_phase);
    if (law.kind != SyncLawKind::cubic) law.kind = SyncLawKind::triangle_fresh;
    law.accumulators = {};
    law.initialised = false;
}

namespace {
// A fresh and a running triangle law are compatible because restore copies kind too. Mixing
// triangle and cubic stops, since their histories differ in form.
void check_same_law(SyncLawKind target, SyncLawKind source) noexcept {
    if (is_triangle(target) != is_triangle(source))
        orrin::stop("internal error: entered unreachable code: checkpoint construction law");
}
}  // namespace

void restore(SyncWaveLaw& target, const SyncWaveLaw& source) noexcept {
    check_same_law(target.kind, source.kind);
    target.phase = source.phase;
    target.shape = source.shape;
    target.kind = source.kind;
    // Only the history that the copied kind reads is transferred; the other family's fields keep
    // the target's old contents.
    if (is_triangle(source.kind)) {
        target.previous = source.previous;
    } else {
        target.accumulators = source.accumulators;
        target.initialised = source.initialised;
    }
}

void restore_multi_wave(SyncMultiWaveLaw& target, const SyncMultiWaveLaw& source) noexcept {
    // Runs before any assignment, so a mismatch leaves the target unmodified.
    check_same_law(target.kind, source.kind);
    target.phase = source.phase;
    target.kind = source.kind;
    if (is_triangle(source.kind)) {
        target.previous = source.previous;
    } else {
        target.accumulators = source.accumulators;
        target.initialised = source.initialised;
    }
}

}  // namespace sync_law
}  // namespace orrin::synth
