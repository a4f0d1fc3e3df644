/*
 * Builds the requested number of candidate edits from one brief, each on its own copy of the base
 * transaction, so that no candidate sees another's changes. The budget is tested before the first
 * one is built, and any failure drops the whole batch.
 */
#include "orrin/sound_design/generation/request/batch.hpp"

#include "orrin/base/saturating.hpp"

namespace orrin::sound_design {

Result<VariationBatch, CreationError> generate_creation_batch(const EditTransaction& base, CreationRequest request) {
    ORRIN_ASSIGN_OR_RETURN(const Brief brief, interpret_creation_request(request));
    std::optional<SoundDocument> document = base.document();
    // Saturates so that a huge history cost cannot wrap round to a small estimate.
    const std::uint64_t estimate = saturating_add(document->history_cost(), kCreationCandidateEstimateBytes);
    if (!batch_fits(request.candidates, estimate, 0)) return fail(CreationError::selection(CandidateError::Budget));

    std::vector<VariationCandidate> candidates;
    candidates.reserve(request.candidates);
    for (std::uint8_t i = 0; i < request.candidates; ++i) {
        // Candidates share the seed and differ by index, so the same seed gives the same keys
        // again.
        const DrawKey key{request.seed, i};
        CandidateVoicing voicing = candidate_voicing(brief, key, request.sample_rate);
        ORRIN_ASSIGN_OR_RETURN(const synth::Patch patch, emit_creation_patch(voicing, key, request.sample_rate,
                                                                             request.quality, request.version));
        EditTransaction copy = base;
        auto edit = std::move(copy).replace_with_patch(patch);
        // Errors count candidates from 1, the loop from 0.
        if (!edit) return fail(CreationError::candidate(static_cast<std::uint8_t>(i + 1), std::move(edit).error()));
        // An edit without a document of its own falls back to the base document.
        std::optional<SoundDocument> built = edit->has_document() ? edit->document() : document;
        candidates.push_back(
            VariationCandidate{std::move(*edit), {}, std::move(*built), std::nullopt, std::move(voicing)});
    }
    // The request is moved last, as the loop still reads it.
    return VariationBatch{std::nullopt, std::move(candidates), std::move(*document), std::nullopt,
                          std::make_shared<const CreationRequest>(std::move(request))};
}

}  // namespace orrin::sound_design
