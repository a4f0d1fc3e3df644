// The moment sources the digest test pins and the benchmark times: a bank of
// one sine cycle, and the factory pad's bank (three saw frames) at key 36 with
// its position held or moved by the pad's LFO. Built once per case; steps
// return the decimated value with its enclosure and leave the step's work in
// the source.
#pragma once

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <stdexcept>
#include <vector>

#include "orrin/synth/modular/compile/compile.hpp"
#include "orrin/synth/modular/nodes/resources/program_assets.hpp"
#include "orrin/synth/modular/nodes/sources/moment_wavetable.hpp"
#include "orrin/synth/modular/presets/presets.hpp"
#include "orrin/synth/phase_reconstruction/panel/context.hpp"

namespace orrin::synth::moment_cases {

inline constexpr float kRate = 48000.0f;

// Every wavetable node of `patch` on `moment20` at x1, with the point law
// of the same bank beside it; one source per node.
struct Sources {
    std::vector<std::unique_ptr<MomentWavetableSource>> moments;
    dsp::SharedHandle<WavetableBank> bank;
};

inline Sources moment_sources(Patch patch) {
    for (auto& node : patch.nodes) {
        if (node.kind.code() == NodeKindCode::Wavetable) node.phase_source_law = PhaseSourceLaw::Moment20;
    }
    patch.quality = RenderQuality::X1;
    patch.schema_version = std::max<std::uint32_t>(patch.schema_version, 46);  // reconstruction laws need 32+
    auto program = compile::compile_patch(patch, nullptr, nullptr);
    if (!program) throw std::runtime_error(program.error().message());
    auto plan = plan_program_resources(**program, kRate);
    if (!plan) throw std::runtime_error(message(plan.error()));
    std::vector<NodeKind> kinds;
    for (const auto& node : (*program)->nodes) kinds.push_back(node.planned.kind);
    const NodeResources resources =
        NodeResources::build(*plan, kinds, (*program)->assets.wavetables.size(), std::nullopt);
    const ProgramNodeAssets assets = ProgramNodeAssets::of(**program, resources);
    Sources out{{}, assets.wavetables.at(0)};
    for (const auto& node : patch.nodes) {
        if (node.kind.code() == NodeKindCode::Wavetable) {
            out.moments.push_back(MomentWavetableSource::create(*assets.moment_sources.at(0), kRate, 0.0));
        }
    }
    return out;
}

// A saw oscillator replaced by a wavetable of one sine cycle.
inline Patch sine_patch() {
    auto patch = validated_patch_from_json(
        R"({"schema_version":46,"name":"b","nodes":[{"id":1,"kind":{"type":"oscillator","waveform":"saw"},)"
        R"("parameters":{}},{"id":2,"kind":{"type":"output"},"parameters":{}}],"cables":[{"from":{"node":1,)"
        R"("port":0},"to":{"node":2,"port":0},"scale":1.0,"offset":0.0}],"output":2,"voice":{"envelope":)"
        R"({"attack_ms":1,"decay_ms":50,"sustain":0.7,"release_ms":20},"velocity_amount":1,"gain":1}})");
    if (!patch) throw std::runtime_error(patch.error().message());
    std::vector<float> frame(256);
    for (std::size_t i = 0; i < frame.size(); ++i)
        frame[i] = float(std::sin(2.0 * std::numbers::pi * double(i) / 256.0));
    patch->wavetables.push_back(WavetableSpec{1, {frame}});
    patch->nodes[0].kind = NodeKind::wavetable(1);
    return *patch;
}

inline Patch pad_patch() {
    auto patch = presets::factory_patch("wavetable-pad");
    if (!patch) throw std::runtime_error("no factory pad");
    return *patch;
}

enum class Case { Sine, StaticPad, MovingPad };

// The controls of sample n of node `node` (0 or 1: the pad's -8 and +8 cent
// detuned pair): the sine at 440 Hz; the pad at `key` (36 unless given) with
// its position at 0.2, held or moved by the pad's 0.15 Hz LFO of level 0.2.
inline PhaseControls controls(Case c, int node, long n, int key = 36) {
    if (c == Case::Sine) return {440.0, 0.0, 1.0, 0.0};
    const double cents = node == 0 ? -8.0 : 8.0;
    const double pitch = 440.0 * std::exp2((double(key) - 69.0) / 12.0 + cents / 1200.0);
    const double lfo = c == Case::MovingPad ? 0.2 * std::sin(2.0 * std::numbers::pi * 0.15 * double(n) / kRate) : 0.0;
    return {double(float(pitch)), 0.0, 0.5, double(0.2f + float(lfo))};
}

// One step of `source` as the node takes it, with the enclosure as well.
inline std::expected<DecimatorStepOutput, MomentSourceError> step(MomentWavetableSource& source,
                                                                  const PhaseControls& c) {
    PhaseControlHistory next = source.history;
    next.push(c);
    const PhaseTrajectory trajectory = history_trajectory(next);
    const MixtureGeometry& geometry = **source.resources.reconstruction;
    const MixtureContext context{&geometry, source_tables(geometry), source.settings};
    auto out = moment_source_step(source.moment, context, source.resources.prefilter->law(),
                                  source.resources.source_plan->law, trajectory);
    if (out) source.history = next;
    return out;
}

}  // namespace orrin::synth::moment_cases
