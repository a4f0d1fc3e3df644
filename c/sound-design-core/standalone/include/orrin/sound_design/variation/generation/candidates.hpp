// Seeded candidate batches: every candidate is the transaction's sound with
// each target moved to a value fixed by the seed, the candidate's position,
// the target's node and parameter name, its bounds, the amount and the rate,
// so the same request on the same sound gives the same candidates anywhere.
// Candidates are prepared edits on copies of the base transaction; nothing
// here touches the engine.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <variant>
#include <vector>

#include "orrin/base/error.hpp"
#include "orrin/sound_design/generation/request/request.hpp"
#include "orrin/sound_design/session/editing/commit.hpp"
#include "orrin/sound_design/variation/replay/wire.hpp"
#include "orrin/sound_design/variation/request/constraints.hpp"

namespace orrin::sound_design {

// Every batch's candidates together are estimated at most this many bytes.
inline constexpr std::uint64_t kBatchBudgetBytes = 134'217'728;
// Bytes each resolved target adds to a candidate's estimate.
inline constexpr std::uint64_t kTargetEstimateBytes = 256;

using SharedVariationRequest = std::shared_ptr<const VariationRequest>;

struct ReplayBinding;

// A transaction that may resample the saved variation its binding restored.
struct BoundTransaction {
    EditTransaction transaction;
    std::shared_ptr<const ReplayBinding> binding;
};

struct VariationChange {
    ParameterValue previous;
    ParameterValue value;
    ParameterKey key;
};

struct VariedPatch {
    synth::Patch patch;
    std::vector<VariationChange> changes;  // resolved order; unchanged targets left out
};

struct VariationCandidate {
    // Committing it makes the candidate the session's current sound.
    PreparedEdit edit;
    std::vector<VariationChange> changes;
    // The edit's document, or the base document when the edit changed nothing.
    SoundDocument document;
    // Only on candidates a resampling produced.
    std::optional<Correspondence> correspondence;
    // Only on created candidates, whose voicing takes the place of the changes.
    std::optional<CandidateVoicing> voicing;

    // Candidate `index` of the request on the transaction's patch (a deep copy).
    static VariedPatch generate(const EditTransaction& base, const VariationRequest& request, std::uint8_t index,
                                std::span<const ResolvedTarget> targets);
};

// The authored baseline and request a resampled batch was generated from.
struct BatchOrigin {
    SoundDocument document;
    SharedVariationRequest request;
};

// What a batch was generated from: a variation or a creation request.
using BatchRequest = std::variant<SharedVariationRequest, SharedCreationRequest>;

struct VariationBatch {
    std::optional<BoundTransaction> replay_source;  // resampled batches only
    std::vector<VariationCandidate> candidates;     // 1..=8, in candidate order
    SoundDocument base;
    std::optional<BatchOrigin> origin;  // resampled batches only
    BatchRequest request;               // exactly as given

    // The variation request of a variation batch.
    const SharedVariationRequest& variation_request() const { return std::get<SharedVariationRequest>(request); }
    // The creation request of a creation batch; null for a variation batch.
    const CreationRequest* creation_request() const noexcept {
        const SharedCreationRequest* r = std::get_if<SharedCreationRequest>(&request);
        return r != nullptr ? r->get() : nullptr;
    }
};

// A kept candidate, as a recipe and a replay are saved from it.
struct AppliedCandidate {
    std::uint8_t index = 0;
    SoundDocument base;
    SoundDocument document;
    SharedVariationRequest request;
    // The candidate edit's working reservations raised over its document.
    IdentityReservations reservations;
    std::optional<BoundTransaction> replay_source;
    std::optional<BatchOrigin> origin;
    std::optional<Correspondence> correspondence;
};

// A number in 0..=1 fixed by the seed, the candidate and the target's node and name.
double variation_draw(std::uint64_t seed, std::uint8_t index, const ResolvedTarget& target) noexcept;

// The target's value in candidate `index`, in the baseline's precision.
ParameterValue variation_target_value(std::uint64_t seed, std::uint8_t index, std::uint32_t sample_rate,
                                      const ResolvedTarget& target, float amount) noexcept;

// Whether `count` candidates of `per_candidate` bytes each, with `retained`
// bytes already held, fit the batch budget without overflow.
bool batch_fits(std::uint64_t count, std::uint64_t per_candidate, std::uint64_t retained) noexcept;
// A candidate's estimate: 256 bytes per target and the base's history cost, saturating.
std::uint64_t candidate_estimate(std::size_t targets, const SoundDocument& base) noexcept;

Result<VariationBatch, VariationError> generate_variation_batch(const EditTransaction& base, VariationRequest request);
// Builds every candidate as generate_variation_batch would and keeps none.
Status<VariationError> check_variation_batch(const EditTransaction& base, const VariationRequest& request);

// A variation batch's candidate; a creation batch here is a broken invariant.
Result<AppliedCandidate, CandidateError> apply_variation_candidate(const VariationBatch& batch, std::size_t index);

}  // namespace orrin::sound_design
