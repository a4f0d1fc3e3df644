// The prepared sources of a compiled program in the form node states read
// them: per asset slot the wavetable bank, the prepared spectrum and the
// prepared sample with its rate and root, and the comb layout at the voices'
// node rate. Built once per instrument on the building thread and shared by
// every voice; the handles are the program's own, so nothing is rebuilt.
#pragma once

#include <optional>
#include <span>
#include <vector>

#include "orrin/synth/modular/compile/storage/compiled.hpp"
#include "orrin/synth/modular/nodes/sources/moment_wavetable.hpp"
#include "orrin/synth/modular/nodes/state/persist.hpp"

namespace orrin::synth {

struct ProgramNodeAssets {
    std::vector<dsp::SharedHandle<WavetableBank>> wavetables;
    std::vector<PreparedSpectrumHandle> spectra;
    std::vector<NodeSampleAsset> samples;
    std::vector<CombMemoryLayout> combs;
    // Per wavetable slot with a prepared mixture, what its `moment20` nodes
    // read at the voices' node rate (null elsewhere).
    std::vector<std::unique_ptr<MomentWavetableResources>> moments;
    std::vector<const MomentWavetableResources*> moment_sources;
    // The window values of one granular node; grains of other windows
    // evaluate their own, since a cloud reads the table only when it matches.
    std::optional<GrainWindowTableHandle> grain_window;

    // A program whose prepared sources do not match its definitions is a
    // broken invariant.
    static ProgramNodeAssets of(const compile::CompiledPatch& program, float node_rate);

    // The window table of the first granular node asking for one; `parameters`
    // are the node's values in catalog order at `node_rate`.
    void prepare_grain_window(std::span<const float> parameters, float node_rate);

    // Spans into this record: it must outlive the voices' construction.
    NodeStateAssets view() const noexcept;
};

}  // namespace orrin::synth
