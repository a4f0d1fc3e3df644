/*
 * Flattens optional control memory into a fixed record with presence flags, and returns a copy of
 * a control state carrying it. The copy's earlier memory is replaced whole, not merged.
 */
#include "orrin/synth/modular/global_controls/with_memory.hpp"

namespace orrin::synth {

GlobalControlMemory pack_control_memory(const std::optional<ControlMemory>& memory) noexcept {
    using M = GlobalControlMemory;
    M packed;
    if (!memory) return packed;
    // Set even when no field below is present, which tells an empty memory apart from none.
    packed.flags = M::kPresent;
    if (memory->mono) {
        packed.mono = *memory->mono;
        packed.flags |= M::kMono;
    }
    if (memory->linear_glide) {
        packed.linear = *memory->linear_glide;
        packed.flags |= M::kLinear;
    }
    if (memory->exponential_glide) {
        packed.exponential = *memory->exponential_glide;
        packed.flags |= M::kExponential;
    }
    if (memory->reference_hz) {
        packed.reference = *memory->reference_hz;
        packed.flags |= M::kReference;
    }
    return packed;
}

GlobalControlState with_memory(const GlobalControlState& next, const std::optional<ControlMemory>& memory) noexcept {
    GlobalControlState state = next;
    state.memory = pack_control_memory(memory);
    return state;
}

}  // namespace orrin::synth
