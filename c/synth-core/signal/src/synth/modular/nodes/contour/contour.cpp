/*
 * Runs a delay, attack, hold, decay, sustain and release envelope one frame at a time. step_frame
 * counts through the current stage, advance_stage moves on when the count reaches the stage
 * length, and enter_stage prepares the curve from the present level to the next target. gate_off
 * and set_controls act between frames and go through enter_stage too. The cache is optional: it
 * saves sanitising unchanged controls and recomputing curve coefficients.
 */
#include "orrin/synth/modular/nodes/contour/contour.hpp"
#include "orrin/base/bit_cast.hpp"
#include "orrin/base/cpu/lanes/transcendental.hpp"

#include <algorithm>
#include <bit>
#include <cmath>

namespace orrin::synth {

namespace {

// A NaN or infinity takes the fallback rather than a bound; clamp alone would let NaN through.
float sane(float v, float fallback, float low, float high) noexcept {
    return std::isfinite(v) ? std::clamp(v, low, high) : fallback;
}

// Resets to a freshly made state but keeps the sample rate, controls and gate flag, so the next
// note starts with the same settings.
void clear(ContourState& state) noexcept {
    ContourState cleared = contour::make_state(state.sample_rate);
    cleared.controls = state.controls;
    cleared.gate_high = state.gate_high;
    state = cleared;
}

}  // namespace

ContourControls ContourControls::sanitize(const ContourControls& raw) noexcept {
    return {sane(raw.delay, 0.0f, 0.0f, 20000.0f),         sane(raw.attack, 5.0f, 0.0f, 20000.0f),
            sane(raw.hold, 0.0f, 0.0f, 20000.0f),          sane(raw.decay, 150.0f, 0.0f, 20000.0f),
            sane(raw.sustain, 0.7f, 0.0f, 1.0f),           sane(raw.release, 250.0f, 0.0f, 30000.0f),
            sane(raw.attack_curvature, 0.0f, -8.0f, 8.0f), sane(raw.decay_curvature, 0.0f, -8.0f, 8.0f),
            sane(raw.release_curvature, 0.0f, -8.0f, 8.0f)};
}

// Comparing bits lets a NaN control match itself, so a repeated bad input still hits the cache.
// Zero and negative zero count as different, which costs only another sanitising pass.
bool ContourControls::same_bits(const ContourControls& o) const noexcept {
    const auto bits = [](const ContourControls& c) {
        return std::array<std::uint32_t, 9>{orrin::bit_cast<std::uint32_t>(c.delay),
                                            orrin::bit_cast<std::uint32_t>(c.attack),
                                            orrin::bit_cast<std::uint32_t>(c.hold),
                                            orrin::bit_cast<std::uint32_t>(c.decay),
                                            orrin::bit_cast<std::uint32_t>(c.sustain),
                                            orrin::bit_cast<std::uint32_t>(c.release),
                                            orrin::bit_cast<std::uint32_t>(c.attack_curvature),
                                            orrin::bit_cast<std::uint32_t>(c.decay_curvature),
                                            orrin::bit_cast<std::uint32_t>(c.release_curvature)};
    };
    return bits(*this) == bits(o);
}

CurveSteps ContourCoefficientCache::steps(std::uint64_t count, float curvature) noexcept {
    const std::uint32_t bits = orrin::bit_cast<std::uint32_t>(curvature);
    const auto matches = [&](const Entry& e) {
        return e.count == count && orrin::bit_cast<std::uint32_t>(e.curvature) == bits;
    };
    if (matches(entries[last])) return {entries[last].a, entries[last].b};
    // Picks one of eight slots from the low bits of the curvature and of both halves of the count.
    // With curvature 0, count 240 goes to slot 0 and 241 to slot 1. Two keys sharing a slot only
    // replace each other, since the full key is compared.
    const auto index = static_cast<std::uint8_t>((bits ^ count ^ (count >> 32)) & 7u);
    Entry& e = entries[index];
    if (!matches(e)) {
        const CurveSteps s = exponential_curve_steps(count, curvature);
        e = {s.growth, s.offset, count, curvature};
    }
    last = index;
    return {e.a, e.b};
}

std::uint64_t contour_stage_length(double ms, double rate) noexcept {
    // 5 ms at 48000 Hz is 240 frames, and 0.01 ms is 0.48, rounded up to 1.
    const double samples = std::ceil(ms * rate / 1000.0);
    // Written as a negation so that NaN also gives 0. The next line caps long stages at 2^32
    // frames before the cast.
    if (!(samples > 0.0)) return 0;
    if (samples > 4294967295.0) return 4294967296ull;
    return static_cast<std::uint64_t>(samples);
}

// The one shape law, over a binary64 curvature so the predicate keeps its
// refusals for curvatures no binary32 value holds.
static std::optional<double> exponential_shape_law(double t, double c) noexcept {
    if (!std::isfinite(t) || t < 0.0 || t > 1.0 || !std::isfinite(c) || std::abs(c) > 8.0) return std::nullopt;
    // Zero curvature would divide 0 by 0 below and means a straight line; the two ends are
    // returned exactly.
    if (t == 0.0 || t == 1.0 || c == 0.0) return t;
    // At t = 0.5, curvature 2 gives about 0.27 and curvature -2 about 0.73, so a positive value
    // starts slowly and a negative one quickly.
    const double y = math::expm1(t * c) / math::expm1(c);
    if (!std::isfinite(y)) return std::nullopt;
    return y;
}

std::optional<double> exponential_shape_value(double t, float c) noexcept {
    return exponential_shape_law(t, static_cast<double>(c));
}

bool exponential_shape_is_finite(double t, double c) noexcept { return exponential_shape_law(t, c).has_value(); }

namespace contour {

ContourState make_state(double sample_rate) noexcept {
    ContourState state;
    state.sample_rate = sample_rate;
    state.controls = ContourControls::sanitize(ContourControls{});
    return state;
}

void enter_stage(ContourState& state, ContourCoefficientCache* cache) noexcept {
    const ContourControls& k = state.controls;
    float ms = 0.0f, curvature = 0.0f;
    // Delay and hold keep this target, so their segments stay flat at the present level.
    double target = state.level;
    switch (state.stage) {
        case ContourStage::delay: ms = k.delay; break;
        case ContourStage::attack: ms = k.attack, curvature = k.attack_curvature, target = 1.0; break;
        case ContourStage::hold: ms = k.hold; break;
        case ContourStage::decay: ms = k.decay, curvature = k.decay_curvature, target = k.sustain; break;
        case ContourStage::release: ms = k.release, curvature = k.release_curvature, target = 0.0; break;
        default: return;  // idle and sustain have no segment
    }
    state.length = contour_stage_length(ms, state.sample_rate);
    // When called in mid-stage, the new curve covers only the time left. 120 frames into an attack
    // changed from 480 to 960 frames, 840 remain. If the new length is already passed, 0 remain
    // and step_frame moves on.
    std::uint64_t remaining = state.counter > state.length ? 0 : state.length - state.counter;
    // With nothing left, no curve step is taken, so asking the cache for 1 instead of 0 does not
    // alter the output.
    const CurveSteps steps = cache != nullptr ? cache->steps(std::max<std::uint64_t>(remaining, 1), curvature)
                                              : exponential_curve_steps(remaining, curvature);
    // Starting from the present level avoids a jump when a stage is cut short or its controls
    // change.
    state.start_level = state.level;
    state.target_level = target;
    state.a = steps.growth;
    state.b = steps.offset;
    state.y = 0.0;
    state.compensation = 0.0;
}

void advance_stage(ContourState& state, ContourCoefficientCache* cache) noexcept {
    switch (state.stage) {
        case ContourStage::delay: state.stage = ContourStage::attack; break;
        case ContourStage::attack:
            state.stage = ContourStage::hold;
            // Sets the exact peak, removing rounding left by the curve and covering an attack of
            // zero length. Decay does the same with the sustain level.
            state.level = 1.0;
            break;
        case ContourStage::hold: state.stage = ContourStage::decay; break;
        case ContourStage::decay:
            state.stage = ContourStage::sustain;
            state.level = state.controls.sustain;
            break;
        case ContourStage::release: clear(state); return;
        default: return;
    }
    // Must come before enter_stage, which subtracts the counter from the new length.
    state.counter = 0;
    enter_stage(state, cache);
}

void gate_off(ContourState& state, ContourCoefficientCache* cache) noexcept {
    if (state.stage == ContourStage::idle || state.stage == ContourStage::release) return;
    // At level 0 there is nothing to fade, so the release is skipped.
    if (state.level == 0.0) {
        clear(state);
        return;
    }
    state.stage = ContourStage::release;
    state.counter = 0;
    enter_stage(state, cache);
}

void set_controls(ContourState& state, const ContourControls& raw, ContourCoefficientCache* cache) noexcept {
    ContourControls next;
    if (cache != nullptr && cache->valid && cache->raw.same_bits(raw)) {
        next = cache->sanitised;
    } else {
        next = ContourControls::sanitize(raw);
        // The stored curve entries are carried over, since they depend on count and curvature
        // alone and stay valid under new controls.
        if (cache != nullptr) *cache = {true, raw, next, cache->last, cache->entries};
    }
    const ContourControls old = state.controls;
    state.controls = next;
    // Only controls that shape the current stage rebuild its curve; the others are read when their
    // stage is entered.
    bool changed = false;
    switch (state.stage) {
        case ContourStage::delay: changed = old.delay != next.delay; break;
        case ContourStage::attack:
            changed = old.attack != next.attack || old.attack_curvature != next.attack_curvature;
            break;
        case ContourStage::hold: changed = old.hold != next.hold; break;
        case ContourStage::decay:
            changed =
                old.decay != next.decay || old.sustain != next.sustain || old.decay_curvature != next.decay_curvature;
            break;
        case ContourStage::release:
            changed = old.release != next.release || old.release_curvature != next.release_curvature;
            break;
        case ContourStage::sustain:
            // A new sustain level restarts the decay from the present level, so moving from 0.7 to
            // 0.5 glides over the full decay time.
            if (old.sustain != next.sustain) {
                state.stage = ContourStage::decay;
                state.counter = 0;
                changed = true;
            }
            break;
        case ContourStage::idle: break;
    }
    if (changed) enter_stage(state, cache);
}

void step_frame(ContourState& state, ContourCoefficientCache* cache) noexcept {
    // Stages of zero length are passed within one frame, so a delay of 0 does not hold back the
    // attack. The longest such chain, from delay to sustain, takes four advances.
    for (int advances = 0; advances < 5;) {
        if (state.stage == ContourStage::idle || state.stage == ContourStage::sustain) return;
        if (state.counter < state.length) {
            ++state.counter;
            if (curved_stage(state.stage)) curve_step(state);
            // Moving on in the same frame as the last step means the next frame is already the
            // first of the new stage.
            if (state.counter == state.length) advance_stage(state, cache);
            return;
        }
        advance_stage(state, cache);
        ++advances;
    }
}

}  // namespace contour
}  // namespace orrin::synth
