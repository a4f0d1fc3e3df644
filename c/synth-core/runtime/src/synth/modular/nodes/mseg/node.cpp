/*
 * Connects flat parameter and port spans to an MsegEngine, with one set of templates serving both
 * the binary32 and binary64 states. The parameters hold the general controls first, then three
 * values per segment from kFunctionFirstSegment on. Each step pushes the current controls and
 * segments into the engine before ticking it, so parameter changes count in that same tick. A note
 * start pushes them too and then starts the engine, while a reset builds a new engine with the old
 * segment count, gating and rate. The exponential curve functions at the end stand apart and use
 * no engine state.
 */
#include "orrin/synth/modular/nodes/mseg/node.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include "orrin/base/assert.hpp"
#include "orrin/base/cpu/lanes/transcendental.hpp"
#include "orrin/base/saturating.hpp"

namespace orrin::synth {

namespace {

template <class P>
MsegSettings controls(std::span<const P> p, double time_offset) noexcept {
    orrin::check(p.size() >= kFunctionFirstSegment, "function generator parameter slot");
    // Slot 5 holds the sustain point plus one, with 0 for off: 3 enables point 2. For 0 the
    // subtraction wraps sustain_point to 255, so it means something only when sustain_enabled is
    // set.
    const std::uint8_t hold = saturating_byte(p[5]);
    return MsegSettings{.initial_value = double(p[0]),
                        .time_scale = double(p[1]) + time_offset,
                        .loop_mode = saturating_byte(p[2]),
                        .loop_start = saturating_byte(p[3]),
                        .loop_end = saturating_byte(p[4]),
                        .sustain_enabled = hold != 0,
                        .sustain_point = static_cast<std::uint8_t>(hold - 1),
                        .release_start = saturating_byte(p[6]),
                        .restart_initial = p[7] >= P(0.5)};
}

template <class P>
MsegSegment segment_at(std::span<const P> p, std::size_t i) noexcept {
    // Three values per segment, so segment 2 begins six slots after the first. Callers check the
    // span length beforehand.
    const std::size_t at = kFunctionFirstSegment + 3 * i;
    return MsegSegment{double(p[at]), double(p[at + 1]), double(p[at + 2])};
}

template <class P>
MsegEngine build(std::size_t count, bool gated, std::span<const P> p, float rate, MsegPrecision precision) noexcept {
    // The count bounds both the fixed array below and the parameter reads, so it is checked before
    // either is touched.
    orrin::check(count >= 1 && count <= kMsegMaxSegments && p.size() >= kFunctionFirstSegment + 3 * count,
                 "function generator parameter slot");
    std::array<MsegSegment, kMsegMaxSegments> segments{};
    for (std::size_t i = 0; i < count; ++i) segments[i] = MsegSegment::sanitize(segment_at(p, i), precision);
    // std::clamp would pass a NaN through, so a rate that is not finite becomes 48000 first. A
    // finite 100 is raised to 8000.
    const double r = std::isfinite(rate) ? std::clamp(double(rate), 8000.0, 1536000.0) : 48000.0;
    return MsegEngine(gated, std::span(segments.data(), count), controls(p, 0.0), r, precision);
}

// Inputs 0 to 3 are on/off signals read at a threshold of 0.5, where NaN counts as off, and input
// 4 is added to the time scale. The segment count comes from the engine, so the parameter span
// must match the count it was built with.
template <class T, class P>
void step(MsegEngine& engine, std::span<const T> in, std::span<const P> p, std::span<T> out) noexcept {
    orrin::check(in.size() >= 5 && out.size() >= kFunctionOutputs, "function generator port slot");
    const std::size_t count = engine.segment_count();
    orrin::check(p.size() >= kFunctionFirstSegment + 3 * count, "function generator parameter slot");
    engine.update_settings(controls(p, double(in[4])));
    for (std::size_t i = 0; i < count; ++i) engine.update_segment(i, segment_at(p, i));
    const MsegFrame f = engine.tick(in[0] >= T(0.5), in[1] >= T(0.5), in[2] >= T(0.5), in[3] >= T(0.5));
    const T raw = static_cast<T>(f.value);
    // Gain and offset shape only output 0; output 1 carries the engine value without them.
    out[0] = T(p[kFunctionGain]) * raw + T(p[kFunctionOffset]);
    out[1] = raw;
    out[2] = static_cast<T>(f.progress);
    // Segment numbers are sent out starting from 1, which leaves 0 free to mean no segment.
    out[3] = f.has_segment ? T(f.segment + 1) : T(0);
    out[4] = f.active ? T(1) : T(0);
    out[5] = f.segment_end ? T(1) : T(0);
    out[6] = f.looped ? T(1) : T(0);
    out[7] = f.finished ? T(1) : T(0);
    out[8] = f.stalled ? T(1) : T(0);
}

// expm1(x) / x tends to 1 at zero, where the division itself would give NaN.
double expm1_ratio(double x) noexcept { return x == 0.0 ? 1.0 : math::expm1(x) / x; }

}  // namespace

FunctionState function_generator_new(std::size_t segments, FunctionMode mode, std::span<const float> parameters,
                                     float rate) noexcept {
    return FunctionState{build(segments, mode == FunctionMode::Gated, parameters, rate, MsegPrecision::Legacy)};
}

NativeFunctionState function_generator_new_binary64(std::size_t segments, FunctionMode mode,
                                                    std::span<const double> parameters, float rate) noexcept {
    return NativeFunctionState{build(segments, mode == FunctionMode::Gated, parameters, rate, MsegPrecision::Binary64)};
}

// The rate argument is ignored; the engine got its rate when it was built.
void function_generator_step(FunctionState& state, std::span<const float> inputs, std::span<const float> parameters,
                             std::span<float> outputs, float) noexcept {
    step(state.engine, inputs, parameters, outputs);
}

void function_generator_step(NativeFunctionState& state, std::span<const double> inputs,
                             std::span<const double> parameters, std::span<double> outputs, float) noexcept {
    step(state.engine, inputs, parameters, outputs);
}

// No port inputs are available at a note start, so the time offset is 0 here. The next step sets
// it again from input 4.
template <class P>
void apply(MsegEngine& engine, std::span<const P> p) noexcept {
    const std::size_t count = engine.segment_count();
    orrin::check(p.size() >= kFunctionFirstSegment + 3 * count, "function generator parameter slot");
    engine.update_settings(controls(p, 0.0));
    for (std::size_t i = 0; i < count; ++i) engine.update_segment(i, segment_at(p, i));
}

void function_generator_note_start(FunctionState& state, std::span<const float> parameters) noexcept {
    apply(state.engine, parameters);
    state.engine.start();
}
void function_generator_note_start(NativeFunctionState& state, std::span<const double> parameters) noexcept {
    apply(state.engine, parameters);
    state.engine.start();
}

// A fresh engine holds no allocation, so rebuilding it is the reset.
void function_generator_reset(FunctionState& state, std::span<const float> parameters) noexcept {
    // e refers to the engine about to be replaced. That works because build has taken its values
    // and returned a complete engine before the assignment overwrites it.
    const MsegEngine& e = state.engine;
    state.engine = build(e.segment_count(), e.gated(), parameters, float(e.rate()), MsegPrecision::Legacy);
}
void function_generator_reset(NativeFunctionState& state, std::span<const double> parameters) noexcept {
    const MsegEngine& e = state.engine;
    state.engine = build(e.segment_count(), e.gated(), parameters, float(e.rate()), MsegPrecision::Binary64);
}

// Starts with the settings last pushed into the engine; unlike a note start, it reads no
// parameters.
void function_generator_start(FunctionState& state) noexcept { state.engine.start(); }
void function_generator_start(NativeFunctionState& state) noexcept { state.engine.start(); }

// Bends t by expm1(t * c) / expm1(c), so t = 0.5 with c = 2 gives about 0.269. Arguments that are
// not finite, t outside 0 to 1 or c beyond 8 in magnitude yield nullopt.
std::optional<double> exponential_curve_value(double t, double c) noexcept {
    if (!std::isfinite(t) || t < 0.0 || t > 1.0 || !std::isfinite(c) || std::fabs(c) > 8.0) return std::nullopt;
    // The end points return exactly, free of rounding, and c = 0 is the straight line.
    if (t == 0.0 || t == 1.0 || c == 0.0) return t;
    const double y = t * expm1_ratio(t * c) / expm1_ratio(c);
    if (!std::isfinite(y)) return std::nullopt;
    return y;
}

bool exponential_curve_is_finite(double t, double c) noexcept { return exponential_curve_value(t, c).has_value(); }

}  // namespace orrin::synth
