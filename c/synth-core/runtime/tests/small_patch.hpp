// A small playable patch shared by the instrument host tests: a saw through a
// low-pass filter to the output, with an envelope node beside them.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "orrin/base/assert.hpp"
#include "orrin/synth/modular/compile/compile.hpp"
#include "orrin/synth/modular/host/instrument/instrument.hpp"
#include "orrin/synth/modular/mapping/install/apply.hpp"
#include "orrin/synth/modular/nodes/resources/program_assets.hpp"

namespace orrin::synth::testing_patch {

inline Patch small_patch() {
    auto patch = validated_patch_from_json(
        R"({"schema_version":46,"name":"small","nodes":[)"
        R"({"id":1,"kind":{"type":"oscillator","waveform":"saw"},"parameters":{}},)"
        R"({"id":2,"kind":{"type":"filter","mode":"lowpass"},"parameters":{}},)"
        R"({"id":3,"kind":{"type":"envelope"},"parameters":{}},)"
        R"({"id":4,"kind":{"type":"output"},"parameters":{}}],)"
        R"("cables":[{"from":{"node":1,"port":0},"to":{"node":2,"port":0},"scale":1.0,"offset":0.0},)"
        R"({"from":{"node":2,"port":0},"to":{"node":4,"port":0},"scale":1.0,"offset":0.0}],"output":4,)"
        R"("voice":{"envelope":{"attack_ms":5,"decay_ms":150,"sustain":0.7,"release_ms":250},)"
        R"("velocity_amount":1,"gain":1}})");
    if (!patch) {
        ADD_FAILURE() << patch.error().message();
        return Patch{};
    }
    return *patch;
}

// Macro 3 (initially 0.25) moves the filter cutoff.
inline Patch with_macro(Patch patch) {
    MacroSpec macro;
    macro.id = 3;
    macro.name = "bright";
    macro.value = MappingValue::binary32(0.25f);
    macro.routes.push_back(
        MacroRoute{ParameterKey{NodeId{2}, ParameterId(ParameterCode::Cutoff)}, MappingValue::binary32(0.5f)});
    patch.macros.push_back(macro);
    return patch;
}

// Binary64 stored values need the whole precise chain.
inline Patch with_binary64_targets(Patch patch) {
    patch.schema_version = kNewestPatchSchema;
    patch.control_precision = ControlPrecision::Precise;
    patch.parameter_precision = ParameterPrecision::Binary64;
    patch.signal_precision = PrecisionLaw::Binary64;
    patch.target_precision = PrecisionLaw::Binary64;
    for (NodeSpec& node : patch.nodes) node.parameters.convert_precision(true);
    return patch;
}

inline compile::CompiledPatchHandle compiled(const Patch& patch) {
    auto program = compile::compile_patch(patch, nullptr, nullptr);
    EXPECT_TRUE(program) << program.error().message();
    return *program;
}

// The voices' view of an unbudgeted instrument's node resources.
inline std::shared_ptr<const ProgramNodeAssets> node_assets(const compile::CompiledPatch& program, float sample_rate) {
    auto plan = plan_program_resources(program, sample_rate);
    EXPECT_TRUE(plan);
    std::vector<NodeKind> kinds;
    for (const compile::ExecutableNode& node : program.nodes) kinds.push_back(node.planned.kind);
    const NodeResources resources = NodeResources::build(*plan, kinds, program.assets.wavetables.size(), std::nullopt);
    return std::make_shared<const ProgramNodeAssets>(ProgramNodeAssets::of(program, resources));
}

// A continuation staged as a control thread stages it for `instrument`: from
// its program's plan, its voice count, rate and whether it keeps a cold twin.
inline PreparedMappingContinuation staged_continuation(MappingContinuation plan, const ModularInstrument& instrument) {
    auto staged = prepare_mapping_continuation(std::move(plan), instrument.voices().size(), instrument.sample_rate(),
                                               instrument.staged_storage() != nullptr);
    if (!staged) stop("a continuation the test's program can take");
    return std::move(*staged);
}

}  // namespace orrin::synth::testing_patch
