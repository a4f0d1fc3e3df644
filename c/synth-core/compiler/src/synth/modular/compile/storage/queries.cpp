#include "orrin/synth/modular/compile/storage/queries.hpp"

#include <algorithm>

namespace orrin::synth::compile {

namespace {

const PlannedNode* find_node(const CompiledPatch& program, std::uint32_t node_id) noexcept {
    const auto it = std::lower_bound(program.nodes.begin(), program.nodes.end(), node_id,
                                     [](const ExecutableNode& n, std::uint32_t id) { return n.planned.id.value < id; });
    if (it == program.nodes.end() || it->planned.id.value != node_id) return nullptr;
    return &it->planned;
}

}  // namespace

std::uint64_t sample_payload_size(const CompiledPatch& program) noexcept {
    std::uint64_t bytes = 0;
    for (const auto& prepared : program.assets.sources.prepared_samples) {
        const PreparedSample& sample = *prepared.object;
        std::uint64_t level_frames = 0;
        for (const SampleLevel& level : sample.levels()) level_frames += level.frames();
        bytes += 8 * sample.frames() + 8 * level_frames;
    }
    return bytes;
}

std::uint64_t spectrum_payload_size(const CompiledPatch& program) noexcept {
    std::uint64_t bytes = 0;
    for (const auto& bank : program.assets.sources.spectrum_banks) {
        const auto frames = bank.object->spectrum().frames();
        // Every frame of a prepared spectrum holds the same partial count.
        if (!frames.empty()) bytes += std::uint64_t{frames.size()} * frames.front().size() * 48;
    }
    return bytes;
}

std::uint64_t wavetable_bank_size(const CompiledPatch& program) noexcept {
    std::uint64_t bytes = 0;
    for (const auto& bank : program.assets.sources.banks) bytes += bank.object->sample_bytes();
    return bytes;
}

std::uint8_t ownership_status(const CompiledPatch& program, const dsp::SynthesisBudget& owner,
                              bool installed_for_owner) noexcept {
    const PreviousSources& sources = program.assets.sources;
    const auto owned = [&](const auto& charged) { return charged.budget && charged.budget->same_account(owner); };
    const bool all_owned = std::all_of(sources.banks.begin(), sources.banks.end(), owned) &&
                           std::all_of(sources.spectrum_banks.begin(), sources.spectrum_banks.end(), owned) &&
                           std::all_of(sources.prepared_samples.begin(), sources.prepared_samples.end(), owned) &&
                           std::all_of(sources.reconstructions.begin(), sources.reconstructions.end(),
                                       [&](const PreviousReconstruction& r) { return owned(r.reconstruction); });
    if (!all_owned) return 3;
    const bool reserved = program.reservation && program.reservation->belongs_to(owner);
    return installed_for_owner && reserved ? 5 : 4;
}

NodeLawMarker node_law_marker(const CompiledPatch& program, std::uint32_t node_id) noexcept {
    const PlannedNode* node = find_node(program, node_id);
    return node != nullptr ? node_law_marker(*node) : NodeLawMarker::not_found();
}

ParameterLawMarker parameter_law_marker(const CompiledPatch& program, std::uint32_t node_id, std::uint8_t parameter,
                                        std::uint8_t slot) noexcept {
    const PlannedNode* node = find_node(program, node_id);
    const std::optional<ParameterId> id = ParameterId::from_bytes(parameter, slot);
    if (node == nullptr || !id) return {};
    return parameter_law_marker(*node, *id);
}

}  // namespace orrin::synth::compile
