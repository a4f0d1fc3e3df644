// The binary64 node step: native kernels where the variant has one, else the
// binary32 step through the planned scratch, widened back.
#include <algorithm>
#include <array>
#include <cmath>

#include "orrin/base/assert.hpp"
#include "orrin/synth/modular/nodes/adapters/slew_node.hpp"
#include "orrin/synth/modular/nodes/adapters/wide_value.hpp"
#include "orrin/synth/modular/nodes/filter/precise.hpp"
#include "orrin/synth/modular/nodes/mseg/node.hpp"
#include "orrin/synth/modular/nodes/sources/fm64.hpp"
#include "orrin/synth/modular/nodes/sources/oscillator.hpp"
#include "orrin/synth/modular/nodes/state/dispatch.hpp"
#include "orrin/synth/modular/nodes/state/kernels.hpp"

namespace orrin::synth::node_runtime {
namespace {

constexpr const char* kPorts = "compiled node ports match their catalog";

// Widened binary32 parameters for the native kernels of nodes without
// binary64 values (utility, slew and oscillator rows all fit).
constexpr std::size_t kWidenedParameters = 16;
using Widened = std::array<double, kWidenedParameters>;

WideParameters widen(std::span<const float> p, Widened& into) noexcept {
    check(p.size() <= into.size(), "compiled adapter parameter span");
    std::copy(p.begin(), p.end(), into.begin());
    return {into.data(), p.size()};
}

bool precise_oscillator(const OscillatorState& state) noexcept {
    return state.arithmetic == OscillatorArithmetic::PrecisePitch || state.arithmetic == OscillatorArithmetic::Native64;
}

// Native oscillator: binary64 tuning and width; PrecisePitch keeps its
// binary32 sample, Native64 its binary64 one.
double native_oscillator(OscillatorState& state, WideInputs in, WideParameters p) noexcept {
    check(in.size() >= 4 && p.size() >= 5, kPorts);
    PreciseOscillator& o = std::get<PreciseOscillator>(state.oscillator);
    o.set_frequency(tuning_law_binary64(state.cache64, in[0], in[1], in[2], p[0], p[1], p[2]));
    const double w = p[4] + in[3];
    o.set_pulse_width(std::isfinite(w) ? std::clamp(w, double(0.05f), double(0.95f)) : 0.5);
    const double sample = o.next_sample();
    const double shaped =
        state.arithmetic == OscillatorArithmetic::Native64 ? sample : static_cast<double>(static_cast<float>(sample));
    return shaped * p[3];
}

// Runs the native kernel; false when the variant takes the fallback.
bool native(NodeRuntime& node, WideInputs in, const WideNoteContext& note, float rate, WideOutputs out) noexcept {
    NodeState& s = node.state;
    const std::vector<double>* wide = node.controls.wide_values();
    Widened widened{};
    const WideParameters p = wide != nullptr ? WideParameters(*wide) : widen(node.controls.values(), widened);
    switch (s.index()) {
        case NodeStateIndex::Oscillator: {
            OscillatorState& o = s.get<OscillatorState>();
            if (!precise_oscillator(o)) return false;
            check(!out.empty(), kPorts);
            out[0] = native_oscillator(o, in, p);
            return true;
        }
        case NodeStateIndex::Slew: slew_node_step(s.get<SlewNodeState>(), in, p, out, rate); return true;
        case NodeStateIndex::WideValue:
            if (wide != nullptr) {
                value_node_step(s.get<ValueNodeState>(), in, p, out, rate);
            } else {
                value_node_step(s.get<ValueNodeState>(), in, std::span<const float>(node.controls.values()), out, rate);
            }
            return true;
        case NodeStateIndex::Utility: utility_step(s.get<UtilityState>(), in, p, note, out); return true;
        case NodeStateIndex::NativeLadder:
            if (wide == nullptr) return false;
            ladder_node_step_binary64(s.get<NativeLadderNodeState>(), in, p, note, out, rate);
            return true;
        case NodeStateIndex::NativeStateVariable:
            if (wide == nullptr) return false;
            svf_node_step(s.get<NativeSvfNodeState>(), in, p, note, out, rate);
            return true;
        case NodeStateIndex::NativeFunction:
            if (wide == nullptr) return false;
            function_generator_step(s.get<NativeFunctionState>(), in, p, out, rate);
            return true;
        case NodeStateIndex::NativeFm:
            if (wide == nullptr) return false;
            check(!out.empty(), kPorts);
            out[0] = s.get<NativeFmSource>().next_sample(in, p);
            return true;
        default: return false;
    }
}

}  // namespace

std::expected<void, InstrumentSourceError> wide_step(NodeRuntime& node, std::span<const double> inputs,
                                                     bool parameters_changed, const WideNoteContext& note, float rate,
                                                     bool clock_patched, std::span<double> outputs,
                                                     std::span<float> input_scratch, std::span<float> output_scratch,
                                                     NodeWorkTally& work, bool checked) noexcept {
    std::fill(outputs.begin(), outputs.end(), 0.0);
    if (!native(node, inputs, note, rate, outputs)) {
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
    }
    for (double& v : outputs) v = clamp_output(v);
    return {};
}

}  // namespace orrin::synth::node_runtime
