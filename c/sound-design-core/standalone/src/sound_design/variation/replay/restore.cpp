/*
 * Rebuilds a saved variation so that it can be sampled again inside an open edit transaction.
 * restore_variation_replay validates the recipe, derives or decodes the node correspondence
 * between the authored baseline and the restored document, and freezes both in a shared
 * ReplayBinding. Later calls work from that binding: check_replay_binding confirms that a
 * transaction still matches it, and resample_variation maps a request back to authored node ids,
 * samples there and renumbers every candidate for the live document. Failures return early as
 * Result or Status values.
 */
#include "orrin/sound_design/variation/replay/restore.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <vector>

#include "orrin/base/bit_cast.hpp"
#include "orrin/base/saturating.hpp"
#include "orrin/sound_design/preset/recipe/saved_variation.hpp"

namespace orrin::sound_design {

namespace {

constexpr std::string_view kSamplingLabel = "Original variation sampling";

// The counters are met when they are at least as high as needed, but legacy_macros is a bit mask
// and is compared bit by bit. A need of 0b101 against a have of 0b001 leaves 0b100 and fails,
// which a numeric comparison would not reliably catch.
bool covers(const IdentityReservations& have, const IdentityReservations& need) {
    return have.node >= need.node && have.effect >= need.effect && have.sample >= need.sample &&
           have.wavetable >= need.wavetable && have.spectrum >= need.spectrum && have.macro >= need.macro &&
           (need.legacy_macros & ~have.legacy_macros) == 0;
}

// Two absent handles count as the same history, while one absent and one present do not. After the
// first line both are in the same state, so testing a alone is enough before dereferencing b.
bool same_history(const std::optional<AllocationHistoryHandle>& a, const std::optional<AllocationHistoryHandle>& b) {
    if (a.has_value() != b.has_value()) return false;
    return !a || a->same_block(*b);
}

// Forward goes from authored to restored ids by key lookup. Backward scans the values and returns
// the first match, so its answer is unambiguous only while the map is one to one. A node without
// an entry is an error and is not passed through unchanged.
Result<std::uint32_t, VariationError> map_node(const IdentityMap& map, const Target& target, RemapDirection direction) {
    const std::uint32_t node = target.key.node.value;
    if (direction == RemapDirection::Forward) {
        const auto it = map.find(node);
        if (it != map.end()) return it->second;
    } else {
        const auto it = std::find_if(map.begin(), map.end(), [&](const auto& entry) { return entry.second == node; });
        if (it != map.end()) return it->first;
    }
    return fail(VariationError::target(target.key, "parameter is outside the bound replay form"));
}

// The targets of two requests as the same multiset: same keys and bound bits.
bool same_targets_unordered(std::vector<Target> a, std::vector<Target> b) {
    // Bounds are compared by bit pattern, so 0.0 and -0.0 differ and a NaN equals itself.
    // resample_variation calls this before validation, and ordering on bits keeps std::sort's
    // strict ordering rule intact even for NaN bounds.
    const auto bits = [](const Target& t) {
        return std::tuple(t.key.node.value, t.key.parameter.code_byte(),
                          t.key.parameter.is_indexed() ? t.key.parameter.index() : 0,
                          orrin::bit_cast<std::uint32_t>(t.minimum), orrin::bit_cast<std::uint32_t>(t.maximum));
    };
    const auto less = [&](const Target& x, const Target& y) { return bits(x) < bits(y); };
    // Only the by-value copies are sorted; the callers' lists keep their order.
    std::sort(a.begin(), a.end(), less);
    std::sort(b.begin(), b.end(), less);
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [&](const Target& x, const Target& y) { return bits(x) == bits(y); });
}

// The count is checked first, so the estimate is weighed only for 1 to 8 candidates. The retained
// cost is what stays held beside the batch and counts against the same budget.
Status<VariationError> check_budget(const VariationRequest& request, std::size_t targets, const ReplayBinding& binding,
                                    std::uint64_t retained) {
    if (request.candidates < 1 || request.candidates > 8) return fail(VariationError::selection(CandidateError::Count));
    if (!batch_fits(request.candidates, candidate_estimate(targets, binding.restored), retained)) {
        return fail(VariationError::selection(CandidateError::Budget));
    }
    return {};
}

}  // namespace

// Works on a copy and rewrites node ids only; parameters, bounds and the other request fields stay
// as they were. One unmapped target fails the whole request, so a half-mapped one is not returned.
Result<VariationRequest, VariationError> remap_request_targets(const VariationRequest& request,
                                                               const Correspondence& correspondence,
                                                               RemapDirection direction) {
    VariationRequest out = request;
    for (Target& target : out.targets) {
        ORRIN_ASSIGN_OR_RETURN(target.key.node.value, map_node(correspondence.nodes, target, direction));
    }
    return out;
}

// With fresh set, or with no saved replay, the correspondence is derived from the live
// transaction; otherwise it is decoded from the saved wire. Either branch must fill edit,
// restored, correspondence and reservations, because the steps after them read all four.
Result<RestoredVariation, PresetError> restore_variation_replay(const SavedVariation& saved,
                                                                EditTransaction transaction, bool fresh) {
    const std::optional<AllocationHistoryHandle> history = transaction.allocation_history();
    ORRIN_ASSIGN_OR_RETURN(ValidatedRecipe recipe, validate_variation_recipe(saved.recipe, history));
    // Copied before the branches run, because the saved-replay branch merges reservations into
    // transaction and then moves it away, while follow_up needs the state as it was opened.
    const EditTransaction opened = transaction;

    std::optional<PreparedEdit> edit;
    std::optional<SoundDocument> restored;
    Correspondence correspondence;
    IdentityReservations reservations;
    if (fresh || !saved.replay) {
        ORRIN_ASSIGN_OR_RETURN_WITH(ReplayRestoration r, check_replay_correspondence(transaction, recipe.baseline),
                                    PresetError::design);
        // Reservations are taken while r.edit and r.document still hold their values; both are
        // moved from just below.
        reservations = r.edit.reservations();
        reservations.absorb(r.document);
        edit = std::move(r.edit);
        restored = std::move(r.document);
        correspondence = std::move(r.correspondence);
    } else {
        ORRIN_ASSIGN_OR_RETURN_WITH(const ReplayWire wire, read_replay_wire(*saved.replay), PresetError::json);
        ORRIN_ASSIGN_OR_RETURN(DecodedReplay decoded, decode_replay(wire, history, std::nullopt));
        ORRIN_ASSIGN_OR_RETURN_WITH(SoundDocument document,
                                    apply_correspondence(decoded.remap, recipe.baseline, decoded.baseline, history),
                                    PresetError::design);
        // Renumbering the authored baseline has to reproduce the decoded baseline digest for
        // digest. A mismatch means the saved mapping belongs to other content, and sampling
        // through it would change the wrong nodes.
        if (document.digest() != decoded.baseline.digest()) {
            return fail(PresetError::design(
                AuthoringError::message("replay correspondence does not match its authored baseline")));
        }
        // The document is absorbed into a copy to see whether anything changes. If it does, the
        // document uses identities that the saved reservations do not record.
        IdentityReservations raised = decoded.reservations;
        raised.absorb(document);
        if (raised != decoded.reservations) {
            return fail(PresetError::design(AuthoringError::message("replay history omits bound identities")));
        }
        // The merge has to come before set_document, which consumes the transaction. The document
        // is passed without a move there because it is still needed for restored.
        transaction.reservations().merge(decoded.reservations);
        ORRIN_ASSIGN_OR_RETURN_WITH(PreparedEdit prepared, std::move(transaction).set_document(document),
                                    PresetError::design);
        reservations = decoded.reservations;
        edit = std::move(prepared);
        restored = std::move(document);
        correspondence = std::move(decoded.remap);
    }

    ORRIN_ASSIGN_OR_RETURN_WITH(EditTransaction follow_up, opened.follow_up(*edit), PresetError::design);
    ORRIN_ASSIGN_OR_RETURN_WITH(VariationRequest bound_request,
                                remap_request_targets(recipe.request, correspondence, RemapDirection::Forward),
                                PresetError::variation);

    ORRIN_ASSIGN_OR_RETURN(const std::uint64_t recipe_cost, saved_recipe_cost(saved.recipe));
    ORRIN_ASSIGN_OR_RETURN(const ReplayWire wire, build_replay_wire(correspondence, reservations, *restored));
    // Counts the recipe once, the authored history twice, the restored history once and the JSON
    // twice. Costs of 100, 1000 and 1200 with 300 bytes of JSON give 100 + 2000 + 1200 + 600 =
    // 3900. Saturating arithmetic holds an overflow at the maximum; a wrapped sum could come out
    // small and pass the budget check.
    std::uint64_t retained = saturating_add(recipe_cost, saturating_mul(2, recipe.baseline.history_cost()));
    retained = saturating_add(retained, restored->history_cost());
    retained = saturating_add(retained, saturating_mul(2, wire.to_json().size()));

    // The baseline, document and correspondence are moved into the binding here, so the cost and
    // the wire have to be computed earlier. From this point on they are read through binding, as
    // the budget check does.
    auto binding = std::make_shared<const ReplayBinding>(
        ReplayBinding{recipe.request, std::move(bound_request), saved.recipe, std::move(recipe.baseline),
                      std::move(*restored), std::move(correspondence), reservations, retained, recipe.candidate});
    ORRIN_TRY_WITH(check_budget(binding->saved_request, binding->saved_request.targets.size(), *binding, retained),
                   PresetError::variation);
    return RestoredVariation{std::move(*edit), std::move(follow_up), std::move(binding)};
}

// Checks run from history and ownership to document and reservations. The reservations may have
// grown since the binding was made, as covers accepts higher counters, but the document digest has
// to be equal.
Status<VariationError> check_replay_binding(const BoundTransaction& bound, const EditTransaction& transaction) {
    const ReplayBinding& binding = *bound.binding;
    const auto& history = transaction.allocation_history();
    if (!same_history(history, bound.transaction.allocation_history())) {
        return fail(VariationError::design(AuthoringError::stale()));
    }
    ORRIN_TRY_WITH(check_owned(binding.authored, history), VariationError::design);
    ORRIN_TRY_WITH(check_owned(binding.restored, history), VariationError::design);
    const std::optional<SoundDocument> current = transaction.document();
    // A transaction without a document is refused here as well, which lets resample_variation
    // dereference transaction.document() later.
    if (!current || current->digest() != binding.restored.digest()) {
        return fail(VariationError::invalid("replay baseline changed; restore it before generating"));
    }
    if (!covers(transaction.reservations(), binding.reservations)) {
        return fail(VariationError::invalid("replay allocation history is missing"));
    }
    return {};
}

// Puts a new transaction under the existing binding once it passes the checks, without repeating
// the restore.
Result<BoundTransaction, VariationError> bind_replay_history(const BoundTransaction& bound,
                                                             EditTransaction transaction) {
    ORRIN_TRY(check_replay_binding(bound, transaction));
    return BoundTransaction{std::move(transaction), bound.binding};
}

// Two sets of node ids meet here. The request arrives in restored ids, sampling runs in authored
// ids, and documents and reported changes go back to restored ids before they are returned.
Result<VariationBatch, VariationError> resample_variation(const BoundTransaction& bound, EditTransaction transaction,
                                                          VariationRequest request) {
    ORRIN_TRY(check_replay_binding(bound, transaction));
    // A further condition on top of the binding check: a transaction with the right document but
    // different stamps is refused as stale.
    if (!bound.transaction.same_stamps(transaction)) return fail(VariationError::design(AuthoringError::stale()));
    const ReplayBinding& binding = *bound.binding;
    // Limits the list before the backward remap, which scans the correspondence once for each
    // target.
    if (request.targets.size() > parameter_registry_size(*binding.authored.patch())) {
        return fail(VariationError::invalid("target count exceeds the captured parameter registry"));
    }
    ORRIN_ASSIGN_OR_RETURN(VariationRequest authored,
                           remap_request_targets(request, binding.correspondence, RemapDirection::Backward));
    // A request that only reorders the saved targets takes over the saved order. The authored
    // request is kept in the batch origin, so equal selections are then recorded alike.
    if (same_targets_unordered(authored.targets, binding.saved_request.targets)) {
        authored.targets = binding.saved_request.targets;
    }

    const std::optional<AllocationHistoryHandle>& history = transaction.allocation_history();
    // Sampling gets its own session on the authored baseline, with fresh reservations but the
    // shared history, so the caller's transaction is not what gets varied.
    ORRIN_ASSIGN_OR_RETURN_WITH(
        const EditSession session,
        EditSession::open_with_history(binding.authored, 0, 0, IdentityReservations::fresh(), history),
        VariationError::design);
    const EditTransaction sampling = session.begin(kSamplingLabel);
    ORRIN_ASSIGN_OR_RETURN(const std::vector<ResolvedTarget> targets, validate_variation_request(authored, sampling));
    // The budget is checked again because this request may ask for more candidates or targets than
    // the saved one did.
    ORRIN_TRY(check_budget(authored, targets.size(), binding, binding.retained_cost));

    std::vector<VariationCandidate> candidates;
    candidates.reserve(authored.candidates);
    for (std::uint8_t i = 0; i < authored.candidates; ++i) {
        // Within a batch only the index i differs between these calls; the transaction, request
        // and resolved targets are shared.
        VariedPatch varied = VariationCandidate::generate(sampling, authored, i, targets);
        ORRIN_ASSIGN_OR_RETURN_WITH(CompiledPatchHandle program, compile_patch_with_history(sampling, varied.patch),
                                    VariationError::design);
        ORRIN_ASSIGN_OR_RETURN_WITH(SoundDocument candidate,
                                    document_digest(std::move(program), *binding.authored.effects()),
                                    VariationError::design);
        ORRIN_ASSIGN_OR_RETURN_WITH(SoundDocument renumbered,
                                    apply_correspondence(binding.correspondence, candidate, binding.restored, history),
                                    VariationError::design);
        // The changes still name authored nodes. With a correspondence of 3 to 17, a change on
        // node 3 has to be reported on node 17 to match the renumbered document.
        for (VariationChange& change : varied.changes) {
            const auto it = binding.correspondence.nodes.find(change.key.node.value);
            if (it == binding.correspondence.nodes.end()) {
                return fail(VariationError::invalid("replay parameter correspondence is incomplete"));
            }
            change.key.node.value = it->second;
        }
        // set_document consumes its transaction, so each candidate uses a copy. The original is
        // needed by the next round and for the base document after the loop.
        EditTransaction copy = transaction;
        ORRIN_ASSIGN_OR_RETURN_WITH(PreparedEdit edit, std::move(copy).set_document(renumbered),
                                    VariationError::design);
        // An edit that carries no document falls back to the transaction's current one.
        std::optional<SoundDocument> document = edit.has_document() ? edit.document() : transaction.document();
        candidates.push_back(VariationCandidate{std::move(edit), std::move(varied.changes), std::move(*document),
                                                binding.correspondence, std::nullopt});
    }
    // The batch keeps both requests: the authored one in its origin and the caller's, in restored
    // ids, as its last member.
    std::optional<SoundDocument> base = transaction.document();
    return VariationBatch{bound, std::move(candidates), std::move(*base),
                          BatchOrigin{binding.authored, std::make_shared<const VariationRequest>(std::move(authored))},
                          std::make_shared<const VariationRequest>(std::move(request))};
}

// Takes the reservations from the bound transaction instead of the binding, so identities reserved
// since the restore are written out too.
Result<std::string, PresetError> encode_bound_replay(const BoundTransaction& bound) {
    const ReplayBinding& binding = *bound.binding;
    ORRIN_ASSIGN_OR_RETURN(
        const ReplayWire wire,
        build_replay_wire(binding.correspondence, bound.transaction.reservations(), binding.restored));
    return wire.to_json();
}

}  // namespace orrin::sound_design
