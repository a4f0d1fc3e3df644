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
// native step would otherwise set up and take down too.
[[gnu::noinline]] std::expected<void, InstrumentSourceError> narrow_step(
    NodeRuntime& node, std::span<const double> inputs, bool parameters_changed, const WideNoteContext& note, float rate,
    bool clock_patched, std::span<double> outputs, std::span<float> input_scratch, std::span<float> output_scratch,
    NodeWorkTally& work, bool checked) noexcept {
    check(inputs.size() <= input_scratch.size(), "compiled adapter input span");
    check(outputs.size() <= output_scratch.size(), "compiled adapter output span");
    const std::span<float> in32 = input_scratch.first(inputs.size());
    const std::span<float> out32 = output_scratch.first(outputs.size());
    std::transform(inputs.begin(), inputs.end(), in32.begin(), [](double v) { return static_cast<float>(v); });
    const NoteContext narrow = note.narrow();
    if (checked) {
        auto done = step_checked(node, in32, parameters_changed, narrow, rate, clock_patched, out32, work);
        if (!done) return done;
    } else {
        std::fill(out32.begin(), out32.end(), 0.0f);
        dispatch(node, in32, parameters_changed, narrow, rate, clock_patched, out32);
        clamp_outputs(out32);
    }
    std::copy(out32.begin(), out32.end(), outputs.begin());
    for (double& v : outputs) v = clamp_output(v);
    return {};
}

}  // namespace

std::expected<void, InstrumentSourceError> wide_step(NodeRuntime& node, std::span<const double> inputs,
                                                     bool parameters_changed, const WideNoteContext& note, float rate,
                                                     bool clock_patched, std::span<double> outputs,
                                                     std::span<float> input_scratch, std::span<float> output_scratch,
                                                     NodeWorkTally& work, bool checked) noexcept {
    std::fill(outputs.begin(), outputs.end(), 0.0);
    if (!native(node, inputs, note, rate, outputs)) {
        return narrow_step(node, inputs, parameters_changed, note, rate, clock_patched, outputs, input_scratch,
                           output_scratch, work, checked);
    }
    for (double& v : outputs) v = clamp_output(v);
    return {};
}

}  // namespace orrin::synth::node_runtime
