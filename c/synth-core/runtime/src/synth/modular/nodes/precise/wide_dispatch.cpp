// The binary64 node step: the native kernel of the variant's row where it has
// one, else the binary32 step through the planned scratch, widened back.
#include <algorithm>
#include <array>

#include "orrin/base/assert.hpp"
#include "orrin/synth/modular/nodes/state/dispatch.hpp"
#include "orrin/synth/modular/nodes/state/kernels.hpp"
#include "synth/modular/nodes/state/rows.hpp"

namespace orrin::synth::node_runtime {
namespace {

// Widened binary32 parameters for the native kernels of nodes without
// binary64 values (utility, slew and oscillator rows all fit).
constexpr std::size_t kWidenedParameters = 16;
using Widened = std::array<double, kWidenedParameters>;

WideParameters widen(std::span<const float> p, Widened& into) noexcept {
    check(p.size() <= into.size(), "compiled adapter parameter span");
    std::copy(p.begin(), p.end(), into.begin());
    return {into.data(), p.size()};
}

// Runs the native kernel; false when the variant takes the fallback.
bool native(NodeRuntime& node, WideInputs in, const WideNoteContext& note, float rate, WideOutputs out) noexcept {
    const auto native_step = node_rows::row(node.state.index()).wide_step;
    if (native_step == nullptr) return false;
    const std::vector<double>* wide = node.controls.wide_values();
    Widened widened;  // filled as far as the view reaches
    const WideParameters p = wide != nullptr ? WideParameters(*wide) : widen(node.controls.values(), widened);
    return native_step(node_rows::WideStep{node, in, p, wide, note, rate, out});
}

// The binary32 step through the planned scratch, widened back. Out of line:
// with the binary32 dispatch inlined its frame is kilobytes, which every
// native step would otherwise set up and take down too. The views are read
// through their data and sizes: under the sanitizers a member call on a local
// view keeps it in memory.
[[gnu::noinline]] std::expected<void, InstrumentSourceError> narrow_step(
    NodeRuntime& node, std::span<const double> inputs, bool parameters_changed, const WideNoteContext& note, float rate,
    bool clock_patched, std::span<double> outputs, std::span<float> input_scratch, std::span<float> output_scratch,
    NodeWorkTally& work, bool checked) noexcept {
    const std::size_t in_count = inputs.size();
    const std::size_t out_count = outputs.size();
    check(in_count <= input_scratch.size(), "compiled adapter input span");
    check(out_count <= output_scratch.size(), "compiled adapter output span");
    const double* const in = inputs.data();
    double* const out = outputs.data();
    float* const in32 = input_scratch.data();
    float* const out32 = output_scratch.data();
    for (std::size_t i = 0; i < in_count; ++i) in32[i] = static_cast<float>(in[i]);
    const NoteContext narrow = note.narrow();
    if (checked) {
        auto done = step_checked(node, std::span<const float>(in32, in_count), parameters_changed, narrow, rate,
                                 clock_patched, std::span<float>(out32, out_count), work);
        if (!done) return done;
    } else {
        for (std::size_t i = 0; i < out_count; ++i) out32[i] = 0.0f;
        dispatch(node, std::span<const float>(in32, in_count), parameters_changed, narrow, rate, clock_patched,
                 std::span<float>(out32, out_count));
        for (std::size_t i = 0; i < out_count; ++i) {
            if (!output_in_range(out32[i])) out32[i] = clamp_output(out32[i]);
        }
    }
    for (std::size_t i = 0; i < out_count; ++i) out[i] = clamp_output(static_cast<double>(out32[i]));
    return {};
}

}  // namespace

std::expected<void, InstrumentSourceError> wide_step(NodeRuntime& node, std::span<const double> inputs,
                                                     bool parameters_changed, const WideNoteContext& note, float rate,
                                                     bool clock_patched, std::span<double> outputs,
                                                     std::span<float> input_scratch, std::span<float> output_scratch,
                                                     NodeWorkTally& work, bool checked) noexcept {
    double* const out = outputs.data();
    const std::size_t count = outputs.size();
    for (std::size_t i = 0; i < count; ++i) out[i] = 0.0;
    if (!native(node, inputs, note, rate, outputs)) {
        return narrow_step(node, inputs, parameters_changed, note, rate, clock_patched, outputs, input_scratch,
                           output_scratch, work, checked);
    }
    for (std::size_t i = 0; i < count; ++i) out[i] = clamp_output(out[i]);
    return {};
}

}  // namespace orrin::synth::node_runtime
