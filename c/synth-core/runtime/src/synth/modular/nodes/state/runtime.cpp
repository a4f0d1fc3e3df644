// The binary32 node step, every output clamped, and the checked path of a
// `moment20` wavetable; the dispatch over the state rows is in rows.cpp.
#include <algorithm>
#include <cmath>
#include <cstdint>
#if defined(__x86_64__) || defined(__i386__)
#include <xmmintrin.h>
#endif

#include "orrin/base/assert.hpp"
#include "orrin/synth/modular/nodes/adapters/bank.hpp"
#include "orrin/synth/modular/nodes/adapters/control_sequence.hpp"
#include "orrin/synth/modular/nodes/adapters/envelope.hpp"
#include "orrin/synth/modular/nodes/adapters/multi_wave.hpp"
#include "orrin/synth/modular/nodes/adapters/noise.hpp"
#include "orrin/synth/modular/nodes/adapters/sample.hpp"
#include "orrin/synth/modular/nodes/adapters/sample_hold.hpp"
#include "orrin/synth/modular/nodes/adapters/slew_node.hpp"
#include "orrin/synth/modular/nodes/adapters/spectral.hpp"
#include "orrin/synth/modular/nodes/adapters/switch.hpp"
#include "orrin/synth/modular/nodes/adapters/sync.hpp"
#include "orrin/synth/modular/nodes/adapters/trigger_delay.hpp"
#include "orrin/synth/modular/nodes/additive/partial_adapter.hpp"
#include "orrin/synth/modular/nodes/clock/step_clock.hpp"
#include "orrin/synth/modular/nodes/comb/node.hpp"
#include "orrin/synth/modular/nodes/contour/contour_adapter.hpp"
#include "orrin/synth/modular/nodes/filter/ladder.hpp"
#include "orrin/synth/modular/nodes/filter/state_variable.hpp"
#include "orrin/synth/modular/nodes/filter/svf.hpp"
#include "orrin/synth/modular/nodes/mseg/node.hpp"
#include "orrin/synth/modular/nodes/musical_clock/node.hpp"
#include "orrin/synth/modular/nodes/sources/moment_wavetable.hpp"
#include "orrin/synth/modular/nodes/sources/oscillator.hpp"
#include "orrin/synth/modular/nodes/sources/source.hpp"
#include "orrin/synth/modular/nodes/sources/unison.hpp"
#include "orrin/synth/modular/nodes/sources/wavetable.hpp"
#include "orrin/synth/modular/nodes/state/dispatch.hpp"
#include "orrin/synth/modular/nodes/state/inline_states.hpp"
#include "orrin/synth/modular/nodes/state/kernels.hpp"
#include "orrin/synth/modular/nodes/state/node_runtime.hpp"
#include "orrin/synth/modular/nodes/wavefolder/node.hpp"

namespace orrin::synth {

namespace node_runtime {
namespace {

constexpr const char* kPorts = "compiled node ports match their catalog";

void need(bool ok) noexcept { check(ok, kPorts); }

}  // namespace

// Runs the same clamp_output as the other paths, so a caller may switch between this call and the
// direct one without changing a sample.
float clamp_output_rare(float v) noexcept { return clamp_output(v); }

// Advances a 32-bit xorshift generator once and maps its top 24 bits to [-1, 1) before scaling by
// level. Those bits fit a float exactly, so no rounding can reach 1. From state 1 the three shifts
// give 8193, 8193 and 270369; 270369 >> 8 is 1056, and the result is about -0.99987 · level. A
// zero state maps to itself and would hold the output at -level, so the seed has to be nonzero.
float white_noise_step(NoiseState& state, float level) noexcept {
    std::uint32_t x = state.state;
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    state.state = x;
    return (static_cast<float>(x >> 8) * 0x1p-23f - 1.0f) * level;
}

// Takes a new value only when the trigger goes from low to high. Starting low, triggers 0.2, 0.7,
// 0.9, 0.1, 0.5 with values 1, 2, 3, 4, 5 return the old held value, then 2, 2, 2, 5.
float sample_hold_step(SampleHoldState& state, float value, float trigger) noexcept {
    const bool high = trigger >= 0.5f;  // NaN compares low
    if (high && !state.trigger_high) state.held = value;
    // Stored on every call, also when nothing is sampled: a trigger that stays high must not
    // sample again, and a low one arms the next edge.
    state.trigger_high = high;
    return state.held;
}

// Tells whether the thread's SSE control register has its default rounding, exception masks and
// denormal handling. The six sticky exception flags are masked off because ordinary arithmetic
// sets them: 0x1FA0 still passes, while 0x9F80, with flush-to-zero on, does not.
bool vector_arithmetic_is_default() noexcept {
#if defined(__x86_64__) || defined(__i386__)
    constexpr unsigned kStickyFlags = 0x3Fu;
    constexpr unsigned kPowerOn = 0x1F80u;
    return (_mm_getcsr() & ~kStickyFlags) == kPowerOn;
#else
    return true;
#endif
}

void step(NodeRuntime& node, std::span<const float> inputs, bool parameters_changed, const NoteContext& note,
          float rate, bool clock_patched, std::span<float> outputs) noexcept {
    // A kernel need not write every output, so without this fill an untouched one would carry its
    // value from an earlier step.
    std::fill(outputs.begin(), outputs.end(), 0.0f);
    dispatch(node, inputs, parameters_changed, note, rate, clock_patched, outputs);
    clamp_outputs(outputs);
}

namespace {

// An integration failure carries its panel count in its nested integration record, the other kinds
// in the error itself.
std::uint32_t panels_of(const MomentSourceError& e) noexcept {
    return e.kind == MomentSourceErrorKind::Integration ? e.integration.work.candidate_panels : e.work.candidate_panels;
}

// The checked path of a `moment20` wavetable: only output 0 is written, and
// a failure leaves the source as it was.
std::expected<void, InstrumentSourceError> moment_wavetable_step(WavetableSource& w, Inputs in, Parameters p,
                                                                 float rate, std::span<float> outputs,
                                                                 NodeWorkTally& work) noexcept {
    // The sizes cover the highest indexes read below, in[4] and p[7].
    need(in.size() >= 5 && p.size() >= 8 && !outputs.empty());
    MomentWavetableSource& source = *w.moment;
    // Without a reconstruction there is nothing to sample, so the failure kept with the resources
    // is returned on each call.
    if (!source.resources.reconstruction) {
        return std::unexpected(InstrumentSourceError::wavetable_preparation(source.resources.failure));
    }
    // Keeps the pitch below half the rate in both directions: at 48000 Hz the bound is about 21600
    // Hz, so 30000 becomes 21600 and -30000 becomes -21600.
    const float bound = 0.45f * rate;
    const float frequency = std::clamp(node_pitch_frequency(source.cache, in, p), -bound, bound);
    // The product p[7] · in[3] is formed in binary64, while p[4] + in[4] is summed in binary32 and
    // then widened; moving either conversion can change the phase bits.
    const PhaseControls controls{double(frequency), double(p[7]) * double(in[3]), double(p[3]), double(p[4] + in[4])};
    const auto fail = [](const MomentSourceError& e) { return std::unexpected(InstrumentSourceError::phase(e)); };
    // Scaling a float by 32 is exact in binary64, so the strict comparison below has no rounding
    // to allow for. At 48000 Hz the source must report exactly 1536000.
    const double expected = 32.0 * double(rate);
    if (source.lookup_rate() != expected) {
        return fail(MomentSourceError::lookup_rate_mismatch(expected, source.lookup_rate()));
    }
    // Tested before next_sample, so a refusal for the arithmetic mode comes before the source is
    // advanced.
    if (!vector_arithmetic_is_default()) return fail(MomentSourceError::unsupported_arithmetic());
    const auto sample = source.next_sample(controls);
    // A refused sample's panels count too.
    if (!sample) work.candidate_panels += panels_of(sample.error());
    ORRIN_TRY_WITH(sample, InstrumentSourceError::phase);
    work.candidate_panels += source.moment.work.candidate_panels;
    // Narrowed before the finite test, so that a finite binary64 value too large for binary32,
    // such as 1e39, is refused as well.
    const auto value = static_cast<float>(*sample);
    if (!std::isfinite(value))
        return std::unexpected(InstrumentSourceError::of(InstrumentSourceError::Kind::NonfiniteSample));
    outputs[0] = clamp_output(value);
    return {};
}

}  // namespace

// Only a wavetable that holds a moment source can fail here or add to the work tally; everything
// else takes the plain step and reports success.
std::expected<void, InstrumentSourceError> step_checked(NodeRuntime& node, std::span<const float> inputs,
                                                        bool parameters_changed, const NoteContext& note, float rate,
                                                        bool clock_patched, std::span<float> outputs,
                                                        NodeWorkTally& work) noexcept {
    if (node.state.index() == NodeStateIndex::Wavetable) {
        WavetableSource& w = node.state.get<WavetableSource>();
        // This branch bypasses step and its zero fill, so outputs past the first keep what the
        // caller left in them.
        if (w.moment) return moment_wavetable_step(w, inputs, node.controls.values(), rate, outputs, work);
    }
    step(node, inputs, parameters_changed, note, rate, clock_patched, outputs);
    return {};
}

}  // namespace node_runtime
}  // namespace orrin::synth
