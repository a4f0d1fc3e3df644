/*
 * Answers read-only questions about a compiled program: how many bytes its prepared sources take,
 * which budget account and stream they belong to, and which law marker a node or parameter
 * carries. The size queries walk the source lists held in the program's assets. The admission
 * queries compare the program's budget and reservation, or its stream identities, with the
 * caller's, and report a mismatch as either a source error or a patch error. The marker queries
 * look the node up by number before asking for its marker.
 */
#include "orrin/synth/modular/compile/storage/queries.hpp"

#include <algorithm>

namespace orrin::synth::compile {

namespace {

// Binary search, so the node list must be in ascending id order; in an unsorted list a node that
// is present could be reported as missing. The result points into the program and is valid only
// while its node list stays unchanged.
const PlannedNode* find_node(const CompiledPatch& program, std::uint32_t node_id) noexcept {
    const auto it = std::lower_bound(program.nodes.begin(), program.nodes.end(), node_id,
                                     [](const ExecutableNode& n, std::uint32_t id) { return n.planned.id.value < id; });
    if (it == program.nodes.end() || it->planned.id.value != node_id) return nullptr;
    return &it->planned;
}

}  // namespace

// Base frames and level frames are charged alike at 8 bytes each. A sample of 100 frames with
// levels of 50 and 25 counts 800 + 600 = 1400 bytes.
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
        // An empty spectrum has no first frame to measure and adds nothing. Four frames of 10
        // partials add 4 * 10 * 48 = 1920 bytes, multiplied in 64 bits because the first factor is
        // widened.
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

// Gives 3 when prepared sources exist without a budget on the owner's account, 5 when the program
// is installed and its reservation belongs to the owner, and 4 otherwise. The source test runs
// first, so 3 hides a reservation problem.
std::uint8_t ownership_status(const CompiledPatch& program, const dsp::SynthesisBudget& owner,
                              bool installed_for_owner) noexcept {
    const ClaimedAssets& assets = program.assets;
    const PreviousSources& sources = assets.sources;
    const bool prepared =
        !sources.banks.empty() || !sources.spectrum_banks.empty() || !sources.prepared_samples.empty();
    // A preparation charges every asset it builds to the one budget it was given.
    if (prepared && !(assets.budget && assets.budget->same_account(owner))) return 3;
    const bool reserved = program.reservation && program.reservation->belongs_to(owner);
    return installed_for_owner && reserved ? 5 : 4;
}

// Refuses only a conflicting account: an absent budget or reservation passes, whereas
// check_program_admission() insists on a matching reservation.
Status<SynthesisStorageError> check_program_account(const CompiledPatch& program,
                                                    const dsp::SynthesisBudget& budget) noexcept {
    using Admission = SynthesisStorageError::Admission;
    // The budget and the reservation name the account the program was
    // compiled against; a program compiled with none names no other.
    if (program.assets.budget && !program.assets.budget->same_account(budget))
        return std::unexpected(SynthesisStorageError(Admission::SourcesNotAdmitted));
    if (program.reservation && !program.reservation->belongs_to(budget))
        return std::unexpected(SynthesisStorageError(Admission::PatchNotAdmitted));
    return {};
}

Status<SynthesisStorageError> check_program_admission(const CompiledPatch& program,
                                                      const dsp::SynthesisBudget& budget) noexcept {
    using Admission = SynthesisStorageError::Admission;
    switch (ownership_status(program, budget, true)) {
        case 5: return {};
        case 3: return std::unexpected(SynthesisStorageError(Admission::SourcesNotAdmitted));
        // Installation is passed as true above, so status 4 here means that the reservation is
        // absent or belongs to another account.
        default: return std::unexpected(SynthesisStorageError(Admission::PatchNotAdmitted));
    }
}

// Empty lists pass, so a program without sources satisfies this for any stream.
bool owned_by_stream(const CompiledPatch& program, StreamIdentity stream) noexcept {
    const PreviousSources& sources = program.assets.sources;
    const auto all_admitted = [stream](const auto& list) {
        return std::all_of(list.begin(), list.end(), [stream](const auto& s) { return admitted_to(s.stream, stream); });
    };
    return all_admitted(sources.banks) && all_admitted(sources.spectrum_banks) &&
           all_admitted(sources.prepared_samples) &&
           std::all_of(
               sources.reconstructions.begin(), sources.reconstructions.end(),
               [stream](const PreviousReconstruction& r) { return admitted_to(r.reconstruction.stream, stream); });
}

Status<SynthesisStorageError> stream_ownership(const CompiledPatch& program, StreamIdentity stream) noexcept {
    using Admission = SynthesisStorageError::Admission;
    // Sources are tested before the program's own streams, so a program that fails both is
    // reported as SourcesNotAdmitted.
    if (!owned_by_stream(program, stream)) return std::unexpected(SynthesisStorageError(Admission::SourcesNotAdmitted));
    if (!admitted_to(program.stream, stream) || !admitted_to(program.document_stream, stream)) {
        return std::unexpected(SynthesisStorageError(Admission::PatchNotAdmitted));
    }
    return {};
}

NodeLawMarker node_law_marker(const CompiledPatch& program, std::uint32_t node_id) noexcept {
    const PlannedNode* node = find_node(program, node_id);
    return node != nullptr ? node_law_marker(*node) : NodeLawMarker::not_found();
}

ParameterLawMarker parameter_law_marker(const CompiledPatch& program, std::uint32_t node_id, std::uint8_t parameter,
                                        std::uint8_t slot) noexcept {
    const PlannedNode* node = find_node(program, node_id);
    const std::optional<ParameterId> id = ParameterId::from_bytes(parameter, slot);
    // An unknown node and bytes that form no parameter id both yield the default marker, so the
    // caller cannot tell them apart.
    if (node == nullptr || !id) return {};
    return parameter_law_marker(*node, *id);
}

}  // namespace orrin::synth::compile
