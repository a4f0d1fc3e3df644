/*
 * Generates audio oscillator samples and low-frequency modulation, in binary32 or with a more
 * precise phase. PreciseOscillator computes a sample at the current phase and then advances,
 * smoothing saw and pulse edges over one step either side and integrating the pulse to get a
 * triangle. LfoState splits its binary32 path into an argument and a final sine, so that arguments
 * can be filled in blocks with the same bits as single steps. OscillatorState picks an oscillator
 * and a tuning law from its arithmetic mode, and sets frequency and width before it takes samples.
 */
#include "orrin/synth/modular/nodes/sources/oscillator.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <numbers>

#include "orrin/base/assert.hpp"
#include "orrin/base/bit_cast.hpp"
#include "orrin/base/cpu/lanes/transcendental.hpp"
#include "orrin/base/fused_multiply_add.hpp"

namespace orrin::synth {

namespace {

constexpr double kTwoPi = 2.0 * std::numbers::pi;

double raised_rate(double rate) noexcept { return std::isfinite(rate) ? std::max(rate, 8000.0) : 8000.0; }

// The triangle integrator's loss per sample: a quarter of the phase step, with a floor of 1 /
// (0.15 * rate). The rate cancels in the comparison, so the quarter step wins above about 26.7 Hz
// at any rate.
double leak_for(double rate, double dt) noexcept {
    const double quarter = 0.25 * dt;
    return std::isnan(quarter) ? 1.0 / (0.15 * rate) : std::max(1.0 / (0.15 * rate), quarter);
}

// The product is formed in binary32 and then widened, so the cap is the same value a binary32
// computation of this limit gives.
double cap_for(double rate) noexcept { return double(0.45f * static_cast<float>(rate)); }

// The ideal triangle at phase p.
double ideal_triangle(double p) noexcept { return p <= 0.5 ? 4.0 * (p - 0.25) : -4.0 * (p - 0.75); }

}  // namespace

// Members are initialized in their declaration order: rate_ has to come before the others, and
// frequency_ before dt_, because each initializer reads the earlier results.
PreciseOscillator::PreciseOscillator(double sample_rate) noexcept
    : rate_(raised_rate(sample_rate)),
      phase_(rate_),
      frequency_(double(std::min(0.45f * static_cast<float>(rate_), 440.0f))),
      dt_(frequency_ / rate_),
      leak_(leak_for(rate_, dt_)) {}

// A non-finite frequency becomes 440 Hz and a negative one 0. dt_ and leak_ derive from frequency_
// and must be refreshed with it, or the edge widths and the triangle level would no longer match
// the pitch.
void PreciseOscillator::set_frequency(double hz) noexcept {
    frequency_ = std::clamp(std::isfinite(hz) ? hz : 440.0, 0.0, cap_for(rate_));
    dt_ = frequency_ / rate_;
    leak_ = leak_for(rate_, dt_);
}

void PreciseOscillator::set_pulse_width(double width) noexcept {
    pulse_width_ = std::isfinite(width) ? std::clamp(width, double(0.05f), double(0.95f)) : 0.5;
}

// Puts the integrator on the ideal triangle at the current phase, so that it starts without an
// offset that the leak would have to drain. The compensation belongs to the old sum and is dropped
// with it.
void PreciseOscillator::seed_triangle() noexcept {
    triangle_ = ideal_triangle(phase_.phase());
    triangle_compensation_ = 0.0;
}

void PreciseOscillator::set_waveform(std::uint8_t waveform) noexcept {
    // Seeds only on entry to the triangle, so setting the same waveform again does not disturb a
    // running integrator.
    if (waveform == kTriangle && waveform_ != kTriangle) seed_triangle();
    waveform_ = waveform;
}

void PreciseOscillator::reset_phase(double cycles) noexcept {
    // The phase has to be set first, since the seed reads it.
    phase_.set_phase(std::isfinite(cycles) ? cycles : 0.0);
    seed_triangle();
}

// Signed distance in cycles from the edge at x to the phase, taken the short way round. With the
// edge at 0 and the phase at 0.99 the result is -0.01, so an edge just ahead is recognized as well
// as one just passed.
double PreciseOscillator::wrapped(double x) const noexcept {
    const double r = rel(x);
    if (r > 0.5) return rel(x + 1.0);
    if (r < -0.5) return rel(x - 1.0);
    return r;
}

// The polyBLEP pulse with edges at 0 (rising) and `width` (falling): exactly
// 0 on each edge, joining the naive levels one step away.
double PreciseOscillator::pulse(double width) const noexcept {
    const double g = rel(width);
    const double naive = g < 0.0 ? 1.0 : -1.0;
    // Splits the correction for a rising edge into a varying part e and a constant f. Half a step
    // after the edge t is 0.5, giving e = 0.75 and f = -1, which lowers a naive 1 to 0.75. With a
    // zero step there is no correction, and the division by dt_ is avoided.
    const auto edge = [this](double d, double& e, double& f) {
        e = f = 0.0;
        if (!(dt_ > 0.0)) return;
        const double t = d / dt_;
        if (d >= 0.0 && d < dt_) {
            e = (2.0 - t) * t;
            f = -1.0;
        } else if (d < 0.0 && d > -dt_) {
            e = (2.0 + t) * t;
            f = 1.0;
        }
    };
    double e, f, l, m;
    edge(wrapped(0.0), e, f);
    // Wraps the distance to the falling edge as wrapped() does, reusing g.
    const double h = g > 0.5 ? rel(width + 1.0) : g < -0.5 ? rel(width - 1.0) : g;
    edge(h, l, m);
    // The falling edge is subtracted because it steps down. The constants are summed first so that
    // they cancel exactly: on the rising edge f + naive is -1 + 1, and on the falling edge naive -
    // m is -1 + 1.
    return f + naive - m + (e - l);
}

double PreciseOscillator::next_sample() noexcept {
    double value = 0.0;
    switch (waveform_) {
        case kSaw: {
            const double c = wrapped(0.0);
            // The naive saw minus its edge correction, with the constant 1s already cancelled. For
            // dt_ = 0.01 and phase 0.005, t is 0.5 and the value is 0.25 + 2 * (0.005 - 0.5) =
            // -0.74, where the naive saw has -0.99. On the edge itself the result is 0.
            if (dt_ > 0.0 && c >= 0.0 && c < dt_) {
                const double t = c / dt_;
                value = orrin::math::fused_multiply_add(t, t, 2.0 * (c - t));
            } else if (dt_ > 0.0 && c < 0.0 && c > -dt_) {
                const double t = c / dt_;
                value = orrin::math::fused_multiply_add(-t, t, 2.0 * (c - t));
            } else {
                value = 2.0 * rel(0.5);
            }
            break;
        }
        case kPulse: value = pulse(pulse_width_); break;
        case kTriangle: {
            const double s = pulse(0.5);
            // The integrator's change for this sample: a slope of 4 per cycle in the pulse's
            // direction, less the leak. The next lines add it with compensated summation, carrying
            // the rounding error to the next sample; simplifying them algebraically would turn the
            // compensation into zero.
            const double e = orrin::math::fused_multiply_add(-leak_, triangle_, 4.0 * dt_ * s);
            const double y = e - triangle_compensation_;
            const double t = triangle_ + y;
            triangle_compensation_ = (t - triangle_) - y;
            triangle_ = t;
            // The state may reach 2 in magnitude while the output is limited to 1 below. After a
            // clamp the stored error no longer describes the sum, so it is cleared.
            if (triangle_ > 2.0 || triangle_ < -2.0) {
                triangle_ = std::clamp(triangle_, -2.0, 2.0);
                triangle_compensation_ = 0.0;
            }
            value = triangle_;
            break;
        }
        default: {
            // The sine of the argument nearest zero.
            const double b = rel(0.5);
            if (std::fabs(b) <= 0.25) {
                value = math::sin(-kTwoPi * b);
            } else {
                value = math::sin(kTwoPi * (b < 0.0 ? rel(0.0) : rel(1.0)));
            }
            break;
        }
    }
    // Advancing after the value is computed makes the first sample after a reset fall on the reset
    // phase itself.
    if (frequency_ != 0.0) phase_.advance(frequency_, 1.0);
    return std::clamp(value, -1.0, 1.0);
}

// LFO.

namespace {

float lfo_rate(float hz) noexcept { return std::clamp(std::isfinite(hz) ? hz : 1.0f, 0.0f, 40.0f); }

float lfo_shape(std::uint8_t shape, double p) noexcept {
    if (shape == 1) return static_cast<float>(1.0 - 4.0 * std::fabs(p - 0.5));
    return static_cast<float>(math::sin(kTwoPi * p));
}

}  // namespace

// An unusable sample rate becomes 8000 Hz, which is also the minimum. With rates limited to 40 Hz,
// a binary32 step is at most 0.005 cycle.
LfoState::LfoState(std::uint8_t shape, bool accurate, float sample_rate, float rate_hz) noexcept
    : state_(Binary32{}), shape_(shape) {
    const float rate = std::isfinite(sample_rate) ? std::max(sample_rate, 8000.0f) : 8000.0f;
    if (accurate) {
        state_ = Binary64{PrecisePhase(double(rate)), 0.0f};
    } else {
        // The NaN rate matches no result of lfo_rate, so the set_rate call below cannot return
        // early and does compute the increment.
        state_ = Binary32{rate, 0.0f, 0.0f, std::numeric_limits<float>::quiet_NaN()};
    }
    set_rate(rate_hz);
}

void LfoState::set_rate(float rate_hz) noexcept {
    const float hz = lfo_rate(rate_hz);
    if (auto* b = std::get_if<Binary32>(&state_)) {
        // Comparing bits skips the division when the rate is unchanged, yet still tells -0 from
        // +0.
        if (orrin::bit_cast<std::uint32_t>(hz) == orrin::bit_cast<std::uint32_t>(b->hz)) return;
        b->hz = hz;
        b->increment = hz / b->sample_rate;
    } else {
        std::get<Binary64>(state_).rate = hz;
    }
}

void LfoState::restart() noexcept {
    if (auto* b = std::get_if<Binary32>(&state_)) {
        b->phase = 0.0f;
    } else {
        std::get<Binary64>(state_).phase.set_phase(0.0);
    }
}

// The binary32 sine is the own binary64 sine of the binary32 angle, rounded
// to binary32, so its bits do not depend on the C library's choice of
// processor variant.
double LfoState::next_argument() noexcept {
    auto* b = std::get_if<Binary32>(&state_);
    check(b != nullptr, "binary32 LFO step");
    // The argument is taken before the phase moves. For shape 1 it is already the triangle's
    // value, -1 at phase 0 and 1 at phase 0.5; otherwise it is an angle that value_of passes to
    // the sine.
    const double argument = shape_ == 1 ? double(1.0f - 4.0f * std::fabs(b->phase - 0.5f))
                                        : double(2.0f * std::numbers::pi_v<float> * b->phase);
    b->phase += b->increment;
    // One subtraction is enough because the increment is far below one cycle.
    if (b->phase >= 1.0f) b->phase -= 1.0f;
    return argument;
}

namespace {

// The steps from `phase` that add the same amount: while the phase stays in
// its binade, each step rounds its sum to the same multiple of the binade's
// unit (unless the increment's remainder is exactly half a unit, where ties
// go to even phases), so phase k of the stretch is phase + k·step, exactly
// in binary32 (k·step and the sum are multiples of the unit below 2^24 units).
struct LfoStretch {
    std::size_t steps = 1;  // the phases of the stretch, this one included
    float step = 0.0f;
};

// Returns how many phases, at most `most`, can be written as phase + k * step. For phase 0.5 and
// increment 2^-8 the unit is 2^-24, the step is 65536 units and the room is 8388607 units, so the
// stretch has 127 + 1 = 128 phases and ends at 0.99609375. A default result means a single
// ordinary step.
LfoStretch lfo_stretch(float phase, float increment, std::size_t most) noexcept {
    // Zero and subnormal phases step singly.
    if (!(phase >= 0x1p-126f) || !(increment >= 0.0f)) return {};
    const std::uint32_t p = orrin::bit_cast<std::uint32_t>(phase);
    const int binade = static_cast<int>(p >> 23);
    const std::uint64_t units = (p & 0x7fffffu) | 0x800000u;  // the phase in units of 2^(binade - 150)
    const std::uint32_t i = orrin::bit_cast<std::uint32_t>(increment) & 0x7fffffffu;  // -0 adds as +0
    const int i_binade = static_cast<int>(i >> 23);
    const std::uint64_t i_units = i_binade == 0 ? i & 0x7fffffu : (i & 0x7fffffu) | 0x800000u;
    // The step in phase units: the increment's units over 2^shift, rounded
    // to nearest; from a shift of 25 on it is below half a unit (0, the
    // phase holds).
    const int shift = binade - (i_binade == 0 ? 1 : i_binade);
    std::uint64_t step = 0;
    if (shift <= 0) {
        // Such an increment leaves the binade at once, and returning here also keeps the left
        // shift within 64 bits.
        if (shift <= -24) return {};
        step = i_units << -shift;
    } else if (shift <= 24) {
        const std::uint64_t half = std::uint64_t{1} << (shift - 1);
        const std::uint64_t rest = i_units & ((half << 1) - 1);
        if (rest == half) return {};
        step = (i_units >> shift) + (rest > half ? 1 : 0);
    }
    // Phases up to 2^24 - 1 units stay in the binade (and below 1); each
    // step's sum to one of them rounds to it.
    const std::uint64_t room = 0xffffffu - units;
    if (step > room) return {};
    // A step of 0 never leaves the binade, so the stretch is limited only by `most`, and the
    // division by zero is avoided.
    const std::size_t steps =
        step == 0 ? most : static_cast<std::size_t>(std::min<std::uint64_t>(room / step + 1, most));
    return {steps, std::ldexp(static_cast<float>(step), binade - 150)};
}

// next_argument()'s loop at one increment: stretches of steps that add the
// same amount in closed form, each stretch's last step and the wraps one by
// one.
template <bool Triangle>
float lfo_arguments(float phase, float increment, std::span<double> out) noexcept {
    const auto argument = [](float p) noexcept {
        return Triangle ? double(1.0f - 4.0f * std::fabs(p - 0.5f)) : double(2.0f * std::numbers::pi_v<float> * p);
    };
    std::size_t i = 0;
    while (i < out.size()) {
        // At most 2^24 steps a stretch, so that k counts exactly in binary32.
        const LfoStretch stretch = lfo_stretch(phase, increment, std::min<std::size_t>(out.size() - i, 1u << 24));
        double* const to = out.data() + i;
        const auto steps = static_cast<std::int32_t>(stretch.steps);
        // Each phase is computed from the stretch's start and not from its neighbour, so the
        // iterations are independent of one another.
        for (std::int32_t k = 0; k < steps; ++k) to[k] = argument(phase + static_cast<float>(k) * stretch.step);
        // Moves to the last phase of the stretch, then takes one real addition, which rounds as
        // next_argument() does even when it crosses into another binade or wraps.
        phase += static_cast<float>(stretch.steps - 1) * stretch.step;
        phase += increment;
        if (phase >= 1.0f) phase -= 1.0f;
        i += stretch.steps;
    }
    return phase;
}

}  // namespace

// Stores the final phase back, so block calls and single next_argument() calls can be mixed
// freely. The accurate state has no such path and fails the check.
void LfoState::next_arguments(std::span<double> out) noexcept {
    auto* b = std::get_if<Binary32>(&state_);
    check(b != nullptr, "binary32 LFO step");
    b->phase = shape_ == 1 ? lfo_arguments<true>(b->phase, b->increment, out)
                           : lfo_arguments<false>(b->phase, b->increment, out);
}

float LfoState::value_of(double argument) const noexcept {
    return static_cast<float>(shape_ == 1 ? argument : math::sin(argument));
}

float LfoState::next_value() noexcept {
    if (std::holds_alternative<Binary32>(state_)) return value_of(next_argument());
    Binary64& b = std::get<Binary64>(state_);
    const double p = b.phase.phase();
    if (b.rate != 0.0f) b.phase.advance(double(b.rate), 1.0);
    return lfo_shape(shape_, p);
}

// In binary32 this is rebuilt from the increment, so it can differ from the rate that was set by
// rounding.
float LfoState::rate_hz() const noexcept {
    if (const auto* b = std::get_if<Binary32>(&state_)) return b->increment * b->sample_rate;
    return std::get<Binary64>(state_).rate;
}

double LfoState::phase() const noexcept {
    if (const auto* b = std::get_if<Binary32>(&state_)) return b->phase;
    return std::get<Binary64>(state_).phase.phase();
}

// Oscillator node state.

namespace {

float frac_start(float phase) noexcept {
    float p = std::isfinite(phase) ? phase - std::floor(phase) : 0.0f;
    // A tiny negative phase such as -1e-9 gives 1 - 1e-9, which rounds to 1 in binary32 and would
    // lie outside the cycle.
    if (p >= 1.0f) p = 0.0f;
    return p;
}

double node_pulse_width(double row, double input) noexcept {
    const double w = row + input;
    return std::isfinite(w) ? std::clamp(w, double(0.05f), double(0.95f)) : 0.5;
}

}  // namespace

OscillatorState OscillatorState::create(std::uint8_t waveform, OscillatorArithmetic arithmetic, float sample_rate,
                                        float start_phase) noexcept {
    // The 8000 Hz oscillator only fills the variant until one of the branches below replaces it.
    OscillatorState s{arithmetic, {}, {}, BlepOscillator(8000.0f)};
    const float rate = std::isfinite(sample_rate) ? std::max(sample_rate, 8000.0f) : 8000.0f;
    if (arithmetic == OscillatorArithmetic::Original) {
        BlepOscillator o(rate);
        o.set_waveform(waveform);
        const float p = frac_start(start_phase);
        o.set_phase(p);
        // Starts the integrator on the triangle's value at p, for example 0 at phase 0.25.
        o.set_integrator(1.0f - 4.0f * std::fabs(p - 0.5f));
        s.oscillator = o;
    } else {
        PreciseOscillator o(rate);
        o.set_waveform(waveform);
        o.reset_phase(std::isfinite(start_phase) ? double(start_phase) : 0.0);
        s.oscillator = o;
    }
    return s;
}

// create() takes only a binary32 start, so the phase is set again here in binary64. Any mode but
// Original would build the PreciseOscillator that the std::get needs.
OscillatorState OscillatorState::create_native64(std::uint8_t waveform, float sample_rate,
                                                 double start_phase) noexcept {
    OscillatorState s = create(waveform, OscillatorArithmetic::PrecisePitch, sample_rate, 0.0f);
    s.arithmetic = OscillatorArithmetic::Native64;
    std::get<PreciseOscillator>(s.oscillator).reset_phase(start_phase);
    return s;
}

// Only Native64 reads start64; the other modes restart from start32.
void OscillatorState::restart(float start32, double start64) noexcept {
    if (auto* o = std::get_if<BlepOscillator>(&oscillator)) {
        const float p = frac_start(start32);
        o->set_phase(p);
        o->set_integrator(1.0f - 4.0f * std::fabs(p - 0.5f));
        return;
    }
    PreciseOscillator& o = std::get<PreciseOscillator>(oscillator);
    if (arithmetic == OscillatorArithmetic::Native64) {
        o.reset_phase(start64);
    } else {
        o.reset_phase(std::isfinite(start32) ? double(start32) : 0.0);
    }
}

float OscillatorState::step(const OscillatorInputs<float>& in, const OscillatorParameters<float>& p) noexcept {
    if (auto* o = std::get_if<BlepOscillator>(&oscillator)) {
        o->set_frequency(tuning_law(cache32, in.frequency, in.transpose, in.linear_fm, p.ratio, p.transpose, p.fine));
        o->set_pulse_width(static_cast<float>(node_pulse_width(p.pulse_width, in.pulse_width)));
        return o->tick() * p.level;
    }
    PreciseOscillator& o = std::get<PreciseOscillator>(oscillator);
    // AccurateTiming keeps the binary32 tuning law and gains only the precise phase, while the
    // other modes that reach this point also compute the pitch in binary64.
    if (arithmetic == OscillatorArithmetic::AccurateTiming) {
        o.set_frequency(tuning_law(cache32, in.frequency, in.transpose, in.linear_fm, p.ratio, p.transpose, p.fine));
    } else {
        o.set_frequency(
            tuning_law_binary64(cache64, in.frequency, in.transpose, in.linear_fm, p.ratio, p.transpose, p.fine));
    }
    o.set_pulse_width(node_pulse_width(double(p.pulse_width), double(in.pulse_width)));
    return static_cast<float>(o.next_sample()) * p.level;
}

void OscillatorState::steps_held(const OscillatorInputs<float>& in, const OscillatorParameters<float>& p,
                                 std::span<float> out) noexcept {
    auto* o = std::get_if<BlepOscillator>(&oscillator);
    // An empty span must leave the oscillator untouched, as zero calls of step() would, so it
    // returns before the frequency is set.
    if (o == nullptr || out.empty()) {
        for (float& v : out) v = step(in, p);
        return;
    }
    // A step sets the same frequency and width again, which changes nothing.
    o->set_frequency(tuning_law(cache32, in.frequency, in.transpose, in.linear_fm, p.ratio, p.transpose, p.fine));
    o->set_pulse_width(static_cast<float>(node_pulse_width(p.pulse_width, in.pulse_width)));
    for (float& v : out) v = o->tick() * p.level;
}

// Requires a state that holds a PreciseOscillator: std::get throws on the other one, which ends
// the program in a noexcept function.
double OscillatorState::step_native64(const OscillatorInputs<double>& in,
                                      const OscillatorParameters<double>& p) noexcept {
    PreciseOscillator& o = std::get<PreciseOscillator>(oscillator);
    o.set_frequency(
        tuning_law_binary64(cache64, in.frequency, in.transpose, in.linear_fm, p.ratio, p.transpose, p.fine));
    o.set_pulse_width(node_pulse_width(p.pulse_width, in.pulse_width));
    return o.next_sample() * p.level;
}

// Only the phase law has to agree; shape, rate and phase are all taken from the other state.
void LfoState::copy_from(const LfoState& other) noexcept {
    check(accurate() == other.accurate(), "checkpoint LFO phase law");
    *this = other;
}

void OscillatorState::copy_from(const OscillatorState& other) noexcept {
    check(arithmetic == other.arithmetic && oscillator.index() == other.oscillator.index(),
          "checkpoint oscillator numerics");
    *this = other;
}

}  // namespace orrin::synth
