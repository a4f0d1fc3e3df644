/*
 * Supplies the record sizes that the storage plan adds up, taking state names and sizes from the
 * node row table and the rest from fixed figures.
 */
#include "orrin/synth/modular/nodes/state/node_state.hpp"
#include "orrin/synth/modular/storage/voice/plan.hpp"
#include "synth/modular/nodes/state/rows.hpp"

namespace orrin::synth {

std::string_view name(NodeStateIndex index) noexcept {
    if (static_cast<std::size_t>(index) >= kNodeStateVariantCount) return "unknown";
    return node_rows::row(index).name;
}

namespace voice_records {
// An index outside the variants yields 0 bytes instead of reading past the table, just as name
// falls back to "unknown".
std::uint64_t state_record_bytes(NodeStateIndex index) noexcept {
    if (static_cast<std::size_t>(index) >= kNodeStateVariantCount) return 0;
    return node_rows::row(index).record_bytes;
}
std::uint64_t node_state_slot_bytes() noexcept { return sizeof(NodeState); }
std::uint64_t voice_record_bytes() noexcept { return 1024 + 79 * 4; }
std::uint64_t mono_glide_bytes() noexcept { return 128; }
std::uint64_t modulation_header_bytes() noexcept { return 64; }
std::uint64_t unison_voice_bytes() noexcept { return 96; }
}  // namespace voice_records

}  // namespace orrin::synth
