/*
 * Moves a live voice from one compiled patch to another by exchanging its modulation overlays and
 * its program handle, while the node states stay in place. The work falls into a preparing part,
 * which lists the affected nodes and builds their overlays, a check that changes nothing, and an
 * install that only swaps. All of them must be given the same node list, because an overlay is
 * tied to its node purely by position in that list.
 */
#include "orrin/synth/modular/mapping/install/runtime.hpp"

#include <algorithm>
#include <bit>
#include <cstdint>

#include "orrin/base/assert.hpp"
#include "orrin/base/same_bits.hpp"
#include "orrin/synth/modular/nodes/controls/control_recurrence.hpp"
#include "orrin/synth/modular/nodes/modulation/effective_overlay.hpp"
#include "orrin/synth/modular/runtime/modular_voice.hpp"

namespace orrin::synth {
namespace {

// Ratio of node rate to voice rate: a voice at 48000 with X2 passes can_install_mapping only when
// its node_rate is 96000, bit for bit. A value outside the enumerators counts as 1.
float oversampling(RenderQuality quality) noexcept {
    switch (quality) {
        case RenderQuality::X1: return 1.0f;
        case RenderQuality::X2: return 2.0f;
        case RenderQuality::X4: return 4.0f;
    }
    return 1.0f;
}

}  // namespace

// A node counts if either patch modulates it. One modulated only in the source must be listed too,
// or its old overlay would survive the install. With targets on node 1 in the source and node 3 in
// the target, the result is {1, 3}.
std::vector<std::size_t> mapping_nodes(const compile::CompiledPatch& source, const compile::CompiledPatch& target) {
    std::vector<std::size_t> listed;
    const std::size_t n = std::min(source.nodes.size(), target.nodes.size());
    for (std::size_t i = 0; i < n; ++i) {
        if (source.nodes[i].planned.modulation.target_count() > 0 ||
            target.nodes[i].planned.modulation.target_count() > 0) {
            listed.push_back(i);
        }
    }
    return listed;
}

MappingOverlaySet overlay_set_for(const VoiceStoragePlan& shape, float node_rate,
                                  const compile::CompiledPatchHandle& target, std::span<const std::size_t> listed) {
    MappingOverlaySet set;
    // A plain address, used later to prove that the set was built for the program being installed;
    // it does not keep that program alive.
    set.program = &target.get();
    set.overlays.reserve(listed.size());
    for (const std::size_t n : listed) {
        check(n < shape.node_count() && n < target->nodes.size(), "mapping overlay node index");
        const compile::PlannedNode& planned = target->nodes[n].planned;
        const ModulationLayout layout = modulation_layout(planned.modulation, shape.row(n).binary64);
        const auto rows = parameter_catalog::descriptors(parameter_catalog::key_of(planned.kind));
        OverlayBox box;
        if (auto overlay = ModulationOverlay::build(planned.modulation, rows, layout, node_rate)) {
            box.reset(new ModulationOverlay(std::move(*overlay)));
        }
        // An empty box is stored as well when build yields nothing, so overlays[i] keeps matching
        // listed[i].
        set.overlays.push_back(std::move(box));
    }
    return set;
}

bool ModularVoice::can_install_mapping(const compile::CompiledPatch& old_program,
                                       const compile::CompiledPatch& new_program, const MappingOverlaySet& set,
                                       std::span<const std::size_t> listed, float at_rate,
                                       const ProgramNodeAssets* with_resources) const noexcept {
    if (&program.get() != &old_program || set.program != &new_program) return false;
    if (resources.get() != with_resources) return false;
    // A voice rebuilt at another rate or oversampling keeps other node states.
    if (!same_bits(rate, at_rate) || !same_bits(node_rate, at_rate * oversampling(old_program.document.quality))) {
        return false;
    }
    if (nodes.size() != old_program.nodes.size()) return false;
    if (set.overlays.size() != listed.size()) return false;
    for (std::size_t i = 0; i < listed.size(); ++i) {
        const std::size_t n = listed[i];
        if (n >= nodes.size() || n >= new_program.nodes.size()) return false;
        // install_mapping undoes the live overlay using the old program's modulation, so the two
        // have to agree before anything is touched.
        if (!ModulationOverlay::matches(nodes[n].modulation.get(), old_program.nodes[n].planned.modulation)) {
            return false;
        }
        if (!ModulationOverlay::matches(set.overlays[i].get(), new_program.nodes[n].planned.modulation)) {
            return false;
        }
    }
    return true;
}

// Expects can_install_mapping to have returned true for the same arguments. Afterwards the set
// holds the overlays taken out and new_program holds the former program, which leaves their
// disposal to the caller.
void ModularVoice::install_mapping(compile::CompiledPatchHandle& new_program, MappingOverlaySet& set,
                                   std::span<const std::size_t> listed) noexcept {
    const compile::CompiledPatch& old_program = *program;
    const std::size_t count = std::min(listed.size(), set.overlays.size());
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t n = listed[i];
        check(n < nodes.size() && n < old_program.nodes.size(), "mapping install node index");
        NodeRuntime& node = nodes[n];
        // The old overlay gives the unmodulated values back before it leaves.
        if (node.modulation) {
            control_recurrence::restore_overlay(node.controls, *node.modulation,
                                                old_program.nodes[n].planned.modulation);
        }
        std::swap(node.modulation, set.overlays[i]);
    }
    std::swap(program, new_program);
    sounded = false;
}

}  // namespace orrin::synth
