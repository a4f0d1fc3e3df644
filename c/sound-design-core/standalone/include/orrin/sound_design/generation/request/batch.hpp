// A creation batch: every candidate of a creation request emitted and put into
// a copy of one edit transaction, collected in the batch record variations use.
#pragma once

#include "orrin/sound_design/generation/request/request.hpp"
#include "orrin/sound_design/variation/generation/candidates.hpp"

namespace orrin::sound_design {

// Bytes each candidate adds to the transaction's history cost in the estimate.
inline constexpr std::uint64_t kCreationCandidateEstimateBytes = 2'097'152;

Result<VariationBatch, CreationError> generate_creation_batch(const EditTransaction& base, CreationRequest request);

}  // namespace orrin::sound_design
