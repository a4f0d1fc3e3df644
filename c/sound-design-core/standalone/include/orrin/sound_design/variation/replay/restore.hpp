// Bringing a saved variation back into an edit session: its baseline rebuilt
// under the identities of the design (through the saved correspondence or
// fresh ones), and a binding that lets the batch it came from be generated
// again on the authored baseline and mapped into the design's identities.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "orrin/base/error.hpp"
#include "orrin/sound_design/preset/document/codec.hpp"
#include "orrin/sound_design/variation/generation/candidates.hpp"
#include "orrin/sound_design/variation/replay/correspondence.hpp"
#include "orrin/sound_design/variation/replay/wire.hpp"

namespace orrin::sound_design {

// Made once by a restoration; shared by bound transactions, batches and
// applied candidates, never changed.
struct ReplayBinding {
    VariationRequest saved_request;  // authored identities
    VariationRequest bound_request;  // restored identities
    StoredVariationRecipe recipe;
    SoundDocument authored;         // the recipe's baseline
    SoundDocument restored;         // the baseline under the design's identities
    Correspondence correspondence;  // authored → restored
    IdentityReservations reservations;
    std::uint64_t retained_cost = 0;  // charged to the batch budget
    std::uint8_t candidate = 0;       // the kept candidate of the recipe
};

struct RestoredVariation {
    PreparedEdit edit;          // puts the restored baseline into the caller's transaction
    EditTransaction follow_up;  // current once that edit is committed
    std::shared_ptr<const ReplayBinding> binding;
};

enum class RemapDirection : std::uint8_t { Forward, Backward };

Result<VariationRequest, VariationError> remap_request_targets(const VariationRequest& request,
                                                               const Correspondence& correspondence,
                                                               RemapDirection direction);

Result<RestoredVariation, PresetError> restore_variation_replay(const SavedVariation& saved,
                                                                EditTransaction transaction, bool fresh);

// Whether `transaction` may still use the bound transaction's binding.
Status<VariationError> check_replay_binding(const BoundTransaction& bound, const EditTransaction& transaction);
Result<BoundTransaction, VariationError> bind_replay_history(const BoundTransaction& bound,
                                                             EditTransaction transaction);

// The saved request's batch, generated on the authored baseline and mapped
// into the design's identities; `request` names the design's identities.
Result<VariationBatch, VariationError> resample_variation(const BoundTransaction& bound, EditTransaction transaction,
                                                          VariationRequest request);

// The replay text of the binding under the bound transaction's reservations.
Result<std::string, PresetError> encode_bound_replay(const BoundTransaction& bound);

}  // namespace orrin::sound_design
