// The prepared sources of a compiled program in the form node states read
// them: per asset slot the wavetable bank, the prepared spectrum and the
// prepared sample with its rate and root, and from the instrument's node
// resources the comb layouts and each granular node's window. Built once per
// instrument on the building thread and shared by every voice; the handles
// are the program's and the resources' own, so nothing is rebuilt.
#pragma once

#include <expected>
#include <optional>
#include <vector>

#include "orrin/synth/modular/compile/storage/compiled.hpp"
#include "orrin/synth/modular/nodes/resources/plan.hpp"
#include "orrin/synth/modular/nodes/sources/moment_wavetable.hpp"
#include "orrin/synth/modular/nodes/state/persist.hpp"

namespace orrin::synth {

// The node resources of `program` at the host rate `sample_rate`: the
// reconstruction blocks its phase source laws need and the grain windows its
// granular nodes ask for at their stored values. Pure; allocates nothing.
std::expected<ResourcePlan, ResourcePlanRefusal> plan_program_resources(const compile::CompiledPatch& program,
                                                                        float sample_rate) noexcept;

struct ProgramNodeAssets {
    std::vector<dsp::SharedHandle<WavetableBank>> wavetables;
    std::vector<PreparedSpectrumHandle> spectra;
    std::vector<NodeSampleAsset> samples;
    // The distinct comb layouts of the resources.
    std::vector<CombMemoryLayout> combs;
    // Per node row: another handle to the resources' window of that node.
    std::vector<std::optional<GrainWindowTableHandle>> grain_windows;
    // Per wavetable slot with a prepared mixture, what its `moment20` nodes
    // read at the voices' node rate (null elsewhere).
    std::vector<std::unique_ptr<MomentWavetableResources>> moments;
    std::vector<const MomentWavetableResources*> moment_sources;
    // The resources' phase source plan, for the reconstructed FM operators.
    std::optional<PhaseResourceBlock> phase_source_plan;

    // A program whose prepared sources do not match its definitions is a
    // broken invariant; `resources` are the instrument's, built for `program`.
    static ProgramNodeAssets of(const compile::CompiledPatch& program, const NodeResources& resources);

    // Spans into this record: it must outlive the voices' construction.
    NodeStateAssets view() const noexcept;
};

}  // namespace orrin::synth
