#include "orrin/sound_design/variation/replay/restore.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <vector>

#include "orrin/base/saturating.hpp"
#include "orrin/sound_design/preset/recipe/saved_variation.hpp"

namespace orrin::sound_design {

namespace {

constexpr std::string_view kNotBijection = "replay correspondence is not a total ordered bijection";
constexpr std::string_view kIncomplete = "fresh identity correspondence is incomplete";
constexpr std::string_view kInputAnchor = "replay correspondence changes the stereo Input anchor";
constexpr std::string_view kSamplingLabel = "Original variation sampling";

// The identities of each kind a sound holds, ascending, in the order
// nodes, effects, macros, samples, wavetables, spectra.
std::array<std::vector<std::uint32_t>, 6> identities_of(const SoundDocument& sound) {
    const synth::Patch& patch = sound.patch()->document;
    std::array<std::vector<std::uint32_t>, 6> ids;
    for (const auto& n : patch.nodes) ids[0].push_back(n.id.value);
    for (const auto& n : sound.effects()->nodes) ids[1].push_back(n.id);
    for (const auto& m : patch.macros) ids[2].push_back(m.id);
    for (const auto& s : patch.samples) ids[3].push_back(s.id);
    for (const auto& w : patch.wavetables) ids[4].push_back(w.id);
    for (const auto& s : patch.spectra) ids[5].push_back(s.id);
    for (auto& list : ids) std::sort(list.begin(), list.end());
    return ids;
}

std::array<const IdentityMap*, 6> maps_of(const Correspondence& c) {
    return {&c.nodes, &c.effects, &c.macros, &c.samples, &c.wavetables, &c.spectra};
}

bool is_input(const fx::EffectNodeSpec& node) { return node.kind.code() == fx::EffectKindCode::Input; }

// Keys exactly the sound's identities, mapped strictly increasing, and
// non-zero for the kinds whose zero is no identity.
bool total_ordered_bijection(const IdentityMap& map, const std::vector<std::uint32_t>& ids, bool zero_allowed) {
    if (map.size() != ids.size()) return false;
    std::size_t i = 0;
    std::optional<std::uint32_t> previous;
    for (const auto& [from, to] : map) {
        if (from != ids[i++]) return false;
        if (!zero_allowed && to == 0) return false;
        if (previous && to <= *previous) return false;
        previous = to;
    }
    return true;
}

Result<std::uint32_t, AuthoringError> mapped(const IdentityMap& map, std::uint32_t id) {
    const auto it = map.find(id);
    if (it == map.end()) return fail(AuthoringError::message(kIncomplete));
    return it->second;
}

Status<AuthoringError> remap(const IdentityMap& map, std::uint32_t& id) {
    ORRIN_ASSIGN_OR_RETURN(id, mapped(map, id));
    return {};
}

Status<AuthoringError> remap_node_kind(const Correspondence& c, synth::NodeSpec& node) {
    synth::NodeKind::Settings settings = node.kind.settings();
    const IdentityMap* assets = nullptr;
    if (node.kind.sample()) {
        assets = &c.samples;
    } else if (node.kind.bank()) {
        assets = node.kind.code() == synth::NodeKindCode::SpectralMorph ? &c.spectra : &c.wavetables;
    }
    if (assets == nullptr) return {};
    ORRIN_TRY(remap(*assets, settings.asset));
    node.kind = synth::NodeKind::with(node.kind.code(), settings);
    return {};
}

Result<synth::Patch, AuthoringError> remap_patch(const Correspondence& c, synth::Patch patch) {
    patch.schema_version = std::max<std::uint32_t>(patch.schema_version, 28);
    const bool high = std::any_of(c.nodes.begin(), c.nodes.end(), [](const auto& entry) { return entry.second > 7; });
    if (high) patch.schema_version = std::max<std::uint32_t>(patch.schema_version, 29);
    for (synth::NodeSpec& node : patch.nodes) {
        if (!node.stochastic_identity) node.stochastic_identity = node.id.value;
        ORRIN_TRY(remap(c.nodes, node.id.value));
        ORRIN_TRY(remap_node_kind(c, node));
    }
    for (synth::Cable& cable : patch.cables) {
        ORRIN_TRY(remap(c.nodes, cable.from.node.value));
        ORRIN_TRY(remap(c.nodes, cable.to.node.value));
    }
    for (synth::ParameterModulation& route : patch.modulations) {
        ORRIN_TRY(remap(c.nodes, route.from.node.value));
        ORRIN_TRY(remap(c.nodes, route.target.node.value));
    }
    ORRIN_TRY(remap(c.nodes, patch.output.value));
    for (synth::MacroSpec& macro : patch.macros) {
        ORRIN_TRY(remap(c.macros, macro.id));
        for (synth::MacroRoute& route : macro.routes) ORRIN_TRY(remap(c.nodes, route.target.node.value));
    }
    for (auto& s : patch.samples) ORRIN_TRY(remap(c.samples, s.id));
    for (auto& w : patch.wavetables) ORRIN_TRY(remap(c.wavetables, w.id));
    for (auto& s : patch.spectra) ORRIN_TRY(remap(c.spectra, s.id));
    return patch;
}

Result<fx::EffectDocument, AuthoringError> remap_effects(const IdentityMap& map, fx::EffectDocument effects) {
    for (fx::EffectNodeSpec& node : effects.nodes) {
        ORRIN_TRY(remap(map, node.id));
        for (fx::EffectConnection& input : node.inputs) ORRIN_TRY(remap(map, input.source));
    }
    ORRIN_TRY(remap(map, effects.output));
    return effects;
}

bool covers(const IdentityReservations& have, const IdentityReservations& need) {
    return have.node >= need.node && have.effect >= need.effect && have.sample >= need.sample &&
           have.wavetable >= need.wavetable && have.spectrum >= need.spectrum && have.macro >= need.macro &&
           (need.legacy_macros & ~have.legacy_macros) == 0;
}

bool same_history(const std::optional<AllocationHistoryHandle>& a, const std::optional<AllocationHistoryHandle>& b) {
    if (a.has_value() != b.has_value()) return false;
    return !a || a->same_block(*b);
}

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
    const auto bits = [](const Target& t) {
        return std::tuple(t.key.node.value, t.key.parameter.code_byte(),
                          t.key.parameter.is_indexed() ? t.key.parameter.index() : 0,
                          std::bit_cast<std::uint32_t>(t.minimum), std::bit_cast<std::uint32_t>(t.maximum));
    };
    const auto less = [&](const Target& x, const Target& y) { return bits(x) < bits(y); };
    std::sort(a.begin(), a.end(), less);
    std::sort(b.begin(), b.end(), less);
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [&](const Target& x, const Target& y) { return bits(x) == bits(y); });
}

Status<VariationError> check_budget(const VariationRequest& request, std::size_t targets, const ReplayBinding& binding,
                                    std::uint64_t retained) {
    if (request.candidates < 1 || request.candidates > 8) return fail(VariationError::selection(CandidateError::Count));
    if (!batch_fits(request.candidates, candidate_estimate(targets, binding.restored), retained)) {
        return fail(VariationError::selection(CandidateError::Budget));
    }
    return {};
}

}  // namespace

Result<SoundDocument, AuthoringError> apply_correspondence(const Correspondence& correspondence,
                                                           const SoundDocument& source, const SoundDocument& second,
                                                           const std::optional<AllocationHistoryHandle>& history) {
    ORRIN_TRY(check_owned(source, history));
    ORRIN_TRY(check_owned(second, history));
    const auto ids = identities_of(source);
    const auto maps = maps_of(correspondence);
    for (std::size_t kind = 0; kind < maps.size(); ++kind) {
        const bool zero_allowed = kind == 1 || kind == 2;  // effects (the Input) and macros
        if (!total_ordered_bijection(*maps[kind], ids[kind], zero_allowed)) {
            return fail(AuthoringError::message(kNotBijection));
        }
    }
    for (const fx::EffectNodeSpec& node : source.effects()->nodes) {
        ORRIN_ASSIGN_OR_RETURN(const std::uint32_t to, mapped(correspondence.effects, node.id));
        const bool anchor = node.id == 0 && is_input(node);
        if (anchor != (to == 0)) return fail(AuthoringError::message(kInputAnchor));
    }
    ORRIN_ASSIGN_OR_RETURN(const synth::Patch patch, remap_patch(correspondence, source.patch()->document));
    ORRIN_ASSIGN_OR_RETURN(fx::EffectDocument effects, remap_effects(correspondence.effects, *source.effects()));
    ORRIN_ASSIGN_OR_RETURN(CompiledPatchHandle program, compile_against(patch, &*second.patch(), history));
    return document_digest(std::move(program), std::move(effects));
}

Result<ReplayRestoration, AuthoringError> check_replay_correspondence(EditTransaction transaction,
                                                                      const SoundDocument& document) {
    ORRIN_TRY(check_owned(document, transaction.allocation_history()));
    IdentityReservations reservations = transaction.reservations();
    const auto ids = identities_of(document);
    Correspondence correspondence;
    const std::array<std::pair<IdentityKind, IdentityMap*>, 6> kinds = {{
        {IdentityKind::Node, &correspondence.nodes},
        {IdentityKind::Effect, &correspondence.effects},
        {IdentityKind::Macro, &correspondence.macros},
        {IdentityKind::Sample, &correspondence.samples},
        {IdentityKind::Wavetable, &correspondence.wavetables},
        {IdentityKind::Spectrum, &correspondence.spectra},
    }};
    for (std::size_t k = 0; k < kinds.size(); ++k) {
        std::vector<std::uint32_t> old = ids[k];
        if (kinds[k].first == IdentityKind::Effect) {
            // The stereo Input stays the anchor 0.
            const auto& nodes = document.effects()->nodes;
            const bool anchored =
                std::any_of(nodes.begin(), nodes.end(), [](const auto& n) { return n.id == 0 && is_input(n); });
            if (anchored) {
                old.erase(old.begin());
                kinds[k].second->emplace(0, 0);
            }
        }
        ORRIN_ASSIGN_OR_RETURN(auto pairs, reservations.remap(kinds[k].first, old));
        kinds[k].second->insert(pairs.begin(), pairs.end());
    }
    ORRIN_ASSIGN_OR_RETURN(SoundDocument restored,
                           apply_correspondence(correspondence, document, document, transaction.allocation_history()));
    transaction.reservations().merge(reservations);
    ORRIN_ASSIGN_OR_RETURN(PreparedEdit edit, std::move(transaction).set_document(restored));
    return ReplayRestoration{std::move(edit), std::move(restored), std::move(correspondence)};
}

Result<VariationRequest, VariationError> remap_request_targets(const VariationRequest& request,
                                                               const Correspondence& correspondence,
                                                               RemapDirection direction) {
    VariationRequest out = request;
    for (Target& target : out.targets) {
        ORRIN_ASSIGN_OR_RETURN(target.key.node.value, map_node(correspondence.nodes, target, direction));
    }
    return out;
}

Result<RestoredVariation, PresetError> restore_variation_replay(const SavedVariation& saved,
                                                                EditTransaction transaction, bool fresh) {
    const std::optional<AllocationHistoryHandle> history = transaction.allocation_history();
    ORRIN_ASSIGN_OR_RETURN(ValidatedRecipe recipe, validate_variation_recipe(saved.recipe, history));
    const EditTransaction opened = transaction;

    std::optional<PreparedEdit> edit;
    std::optional<SoundDocument> restored;
    Correspondence correspondence;
    IdentityReservations reservations;
    if (fresh || !saved.replay) {
        ORRIN_ASSIGN_OR_RETURN_WITH(ReplayRestoration r, check_replay_correspondence(transaction, recipe.baseline),
                                    PresetError::design);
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
        if (document.digest() != decoded.baseline.digest()) {
            return fail(PresetError::design(
                AuthoringError::message("replay correspondence does not match its authored baseline")));
        }
        IdentityReservations raised = decoded.reservations;
        raised.absorb(document);
        if (raised != decoded.reservations) {
            return fail(PresetError::design(AuthoringError::message("replay history omits bound identities")));
        }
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
    std::uint64_t retained = saturating_add(recipe_cost, saturating_mul(2, recipe.baseline.history_cost()));
    retained = saturating_add(retained, restored->history_cost());
    retained = saturating_add(retained, saturating_mul(2, wire.to_json().size()));

    auto binding = std::make_shared<const ReplayBinding>(
        ReplayBinding{recipe.request, std::move(bound_request), saved.recipe, std::move(recipe.baseline),
                      std::move(*restored), std::move(correspondence), reservations, retained, recipe.candidate});
    ORRIN_TRY_WITH(check_budget(binding->saved_request, binding->saved_request.targets.size(), *binding, retained),
                   PresetError::variation);
    return RestoredVariation{std::move(*edit), std::move(follow_up), std::move(binding)};
}

Status<VariationError> check_replay_binding(const BoundTransaction& bound, const EditTransaction& transaction) {
    const ReplayBinding& binding = *bound.binding;
    const auto& history = transaction.allocation_history();
    if (!same_history(history, bound.transaction.allocation_history())) {
        return fail(VariationError::design(AuthoringError::stale()));
    }
    ORRIN_TRY_WITH(check_owned(binding.authored, history), VariationError::design);
    ORRIN_TRY_WITH(check_owned(binding.restored, history), VariationError::design);
    const std::optional<SoundDocument> current = transaction.document();
    if (!current || current->digest() != binding.restored.digest()) {
        return fail(VariationError::invalid("replay baseline changed; restore it before generating"));
    }
    if (!covers(transaction.reservations(), binding.reservations)) {
        return fail(VariationError::invalid("replay allocation history is missing"));
    }
    return {};
}

Result<BoundTransaction, VariationError> bind_replay_history(const BoundTransaction& bound,
                                                             EditTransaction transaction) {
    ORRIN_TRY(check_replay_binding(bound, transaction));
    return BoundTransaction{std::move(transaction), bound.binding};
}

Result<VariationBatch, VariationError> resample_variation(const BoundTransaction& bound, EditTransaction transaction,
                                                          VariationRequest request) {
    ORRIN_TRY(check_replay_binding(bound, transaction));
    if (!bound.transaction.same_stamps(transaction)) return fail(VariationError::design(AuthoringError::stale()));
    const ReplayBinding& binding = *bound.binding;
    if (request.targets.size() > parameter_registry_size(*binding.authored.patch())) {
        return fail(VariationError::invalid("target count exceeds the captured parameter registry"));
    }
    ORRIN_ASSIGN_OR_RETURN(VariationRequest authored,
                           remap_request_targets(request, binding.correspondence, RemapDirection::Backward));
    if (same_targets_unordered(authored.targets, binding.saved_request.targets)) {
        authored.targets = binding.saved_request.targets;
    }

    const std::optional<AllocationHistoryHandle>& history = transaction.allocation_history();
    ORRIN_ASSIGN_OR_RETURN_WITH(
        const EditSession session,
        EditSession::open_with_history(binding.authored, 0, 0, IdentityReservations::fresh(), history),
        VariationError::design);
    const EditTransaction sampling = session.begin(kSamplingLabel);
    ORRIN_ASSIGN_OR_RETURN(const std::vector<ResolvedTarget> targets, validate_variation_request(authored, sampling));
    ORRIN_TRY(check_budget(authored, targets.size(), binding, binding.retained_cost));

    std::vector<VariationCandidate> candidates;
    candidates.reserve(authored.candidates);
    for (std::uint8_t i = 0; i < authored.candidates; ++i) {
        VariedPatch varied = VariationCandidate::generate(sampling, authored, i, targets);
        ORRIN_ASSIGN_OR_RETURN_WITH(CompiledPatchHandle program, compile_patch_with_history(sampling, varied.patch),
                                    VariationError::design);
        ORRIN_ASSIGN_OR_RETURN_WITH(SoundDocument candidate,
                                    document_digest(std::move(program), *binding.authored.effects()),
                                    VariationError::design);
        ORRIN_ASSIGN_OR_RETURN_WITH(SoundDocument renumbered,
                                    apply_correspondence(binding.correspondence, candidate, binding.restored, history),
                                    VariationError::design);
        for (VariationChange& change : varied.changes) {
            const auto it = binding.correspondence.nodes.find(change.key.node.value);
            if (it == binding.correspondence.nodes.end()) {
                return fail(VariationError::invalid("replay parameter correspondence is incomplete"));
            }
            change.key.node.value = it->second;
        }
        EditTransaction copy = transaction;
        ORRIN_ASSIGN_OR_RETURN_WITH(PreparedEdit edit, std::move(copy).set_document(renumbered),
                                    VariationError::design);
        std::optional<SoundDocument> document = edit.has_document() ? edit.document() : transaction.document();
        candidates.push_back(VariationCandidate{std::move(edit), std::move(varied.changes), std::move(*document),
                                                binding.correspondence, std::nullopt});
    }
    std::optional<SoundDocument> base = transaction.document();
    return VariationBatch{bound, std::move(candidates), std::move(*base),
                          BatchOrigin{binding.authored, std::make_shared<const VariationRequest>(std::move(authored))},
                          std::make_shared<const VariationRequest>(std::move(request))};
}

Result<std::string, PresetError> encode_bound_replay(const BoundTransaction& bound) {
    const ReplayBinding& binding = *bound.binding;
    ORRIN_ASSIGN_OR_RETURN(
        const ReplayWire wire,
        build_replay_wire(binding.correspondence, bound.transaction.reservations(), binding.restored));
    return wire.to_json();
}

}  // namespace orrin::sound_design
