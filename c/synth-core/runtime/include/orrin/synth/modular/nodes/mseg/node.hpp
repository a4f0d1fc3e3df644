// The function generator node around the multi-segment engine: parameters
// and inputs become engine controls and segments every sample (edits act on
// the running function), and the engine frame becomes the nine outputs. A
// binary32 form for the per-voice path and a binary64 form for the wide path.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "orrin/synth/envelope/mseg.hpp"
#include "orrin/synth/modular/patch/node_kind.hpp"

namespace orrin::synth {

// Rows: initial value, time scale, loop mode, loop start, loop end, hold
// point, release segment, restart level, gain, offset, then (duration,
// target, curvature) per segment.
inline constexpr std::size_t kFunctionGain = 8;
inline constexpr std::size_t kFunctionOffset = 9;
inline constexpr std::size_t kFunctionFirstSegment = 10;
inline constexpr std::size_t kFunctionOutputs = 9;

struct FunctionState {
    MsegEngine engine;
};

struct NativeFunctionState {
    MsegEngine engine;
};

// `segments` 1..=64; the rate is 48000 when not finite, else 8000..=1536000.
// In the one-shot mode a gate-off selects no release segment.
FunctionState function_generator_new(std::size_t segments, FunctionMode mode, std::span<const float> parameters,
                                     float rate) noexcept;
NativeFunctionState function_generator_new_binary64(std::size_t segments, FunctionMode mode,
                                                    std::span<const double> parameters, float rate) noexcept;

// Inputs: gate, trigger, reset, hold, time-scale offset. Outputs: value, raw,
// phase, segment (one-based, 0 when none), active, segment end, cycle,
// complete, blocked loop.
void function_generator_step(FunctionState& state, std::span<const float> inputs, std::span<const float> parameters,
                             std::span<float> outputs, float rate) noexcept;
void function_generator_step(NativeFunctionState& state, std::span<const double> inputs,
                             std::span<const double> parameters, std::span<double> outputs, float rate) noexcept;

// Note start: the controls applied, then the first segment entered.
void function_generator_note_start(FunctionState& state, std::span<const float> parameters) noexcept;
void function_generator_note_start(NativeFunctionState& state, std::span<const double> parameters) noexcept;
// Voice reset: the controls applied without a restart, the engine idle at the
// initial value, its mode kept.
void function_generator_reset(FunctionState& state, std::span<const float> parameters) noexcept;
void function_generator_reset(NativeFunctionState& state, std::span<const double> parameters) noexcept;

// Enters the first segment (note start).
void function_generator_start(FunctionState& state) noexcept;
void function_generator_start(NativeFunctionState& state) noexcept;

// Whether a curve point t · (expm1(t·c)/(t·c)) / (expm1(c)/c) is finite; false
// for t outside 0..=1 or |c| > 8 or either not finite.
bool exponential_curve_is_finite(double position, double curvature) noexcept;
// That curve point itself: t at t = 0, t = 1 or c = 0; none where the
// predicate above is false.
std::optional<double> exponential_curve_value(double position, double curvature) noexcept;

}  // namespace orrin::synth
