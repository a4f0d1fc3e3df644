/*
 * Renumbers a sound's nodes, effects, macros and assets through identity maps and builds a new
 * sound from the result. check_replay_correspondence draws fresh identities from a transaction's
 * reservations, fills the maps and passes them to apply_correspondence, which validates them
 * before it changes copies of the patch and effects. Kinds are matched by array position, so
 * identities_of, maps_of and the index tests in apply_correspondence must keep one order. The
 * transaction's reservations are updated only after the renumbered sound exists.
 */
#include "orrin/sound_design/variation/replay/correspondence.hpp"

#include <algorithm>
#include <array>
#include <optional>
#include <vector>

namespace orrin::sound_design {

namespace {
// Named apart: these helpers share unity batches with other renumbering code.
namespace adoption {

constexpr std::string_view kNotBijection = "replay correspondence is not a total ordered bijection";
constexpr std::string_view kIncomplete = "fresh identity correspondence is incomplete";
constexpr std::string_view kInputAnchor = "replay correspondence changes the stereo Input anchor";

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
    // Sorting lets total_ordered_bijection walk a map and its list in step, and puts an Input with
    // identity 0 at the front, where check_replay_correspondence erases it.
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

// A missing key gives an error and leaves id as it was.
Status<AuthoringError> remap(const IdentityMap& map, std::uint32_t& id) {
    ORRIN_ASSIGN_OR_RETURN(id, mapped(map, id));
    return {};
}

// Follows the asset reference inside a node's settings. Sample nodes use the sample map,
// SpectralMorph banks the spectra map and other banks the wavetable map; a node with neither keeps
// its kind untouched.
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
    // settings is a local copy, so the kind has to be rebuilt for the new asset identity to take
    // effect.
    node.kind = synth::NodeKind::with(node.kind.code(), settings);
    return {};
}

// Works on its own copy of the patch, so an unmapped reference abandons the half-renumbered copy
// and leaves the caller's patch intact.
Result<synth::Patch, AuthoringError> remap_patch(const Correspondence& c, synth::Patch patch) {
    patch.schema_version = std::max<std::uint32_t>(patch.schema_version, 28);
    const bool high = std::any_of(c.nodes.begin(), c.nodes.end(), [](const auto& entry) { return entry.second > 7; });
    // The version is only raised. A patch at 20 becomes 28 when its largest new node identity is
    // 7, and 29 when that identity is 8; a higher version is kept.
    if (high) patch.schema_version = std::max<std::uint32_t>(patch.schema_version, 29);
    for (synth::NodeSpec& node : patch.nodes) {
        // Must run before the node's identity is remapped, because it records the old one. A value
        // already present is kept, so a second renumbering does not replace it.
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

// Connections and the output go through the same map as the nodes, so a reference to an effect
// outside the map fails instead of pointing at a stale identity.
Result<fx::EffectDocument, AuthoringError> remap_effects(const IdentityMap& map, fx::EffectDocument effects) {
    for (fx::EffectNodeSpec& node : effects.nodes) {
        ORRIN_TRY(remap(map, node.id));
        for (fx::EffectConnection& input : node.inputs) ORRIN_TRY(remap(map, input.source));
    }
    ORRIN_TRY(remap(map, effects.output));
    return effects;
}

}  // namespace adoption
}  // namespace

// Both sounds must pass the ownership check against the given history. source supplies the content
// to renumber, and second supplies only the patch that the result is compiled against.
Result<SoundDocument, AuthoringError> apply_correspondence(const Correspondence& correspondence,
                                                           const SoundDocument& source, const SoundDocument& second,
                                                           const std::optional<AllocationHistoryHandle>& history) {
    ORRIN_TRY(check_owned(source, history));
    ORRIN_TRY(check_owned(second, history));
    const auto ids = adoption::identities_of(source);
    const auto maps = adoption::maps_of(correspondence);
    for (std::size_t kind = 0; kind < maps.size(); ++kind) {
        const bool zero_allowed = kind == 1 || kind == 2;  // effects (the Input) and macros
        if (!adoption::total_ordered_bijection(*maps[kind], ids[kind], zero_allowed)) {
            return fail(AuthoringError::message(adoption::kNotBijection));
        }
    }
    for (const fx::EffectNodeSpec& node : source.effects()->nodes) {
        ORRIN_ASSIGN_OR_RETURN(const std::uint32_t to, adoption::mapped(correspondence.effects, node.id));
        const bool anchor = node.id == 0 && adoption::is_input(node);
        // Holds in both directions: an Input at 0 must map to 0, and no other effect may. Mapping
        // that Input to 3 fails, and so does mapping an ordinary effect to 0.
        if (anchor != (to == 0)) return fail(AuthoringError::message(adoption::kInputAnchor));
    }
    ORRIN_ASSIGN_OR_RETURN(const synth::Patch patch, adoption::remap_patch(correspondence, source.patch()->document));
    ORRIN_ASSIGN_OR_RETURN(fx::EffectDocument effects,
                           adoption::remap_effects(correspondence.effects, *source.effects()));
    ORRIN_ASSIGN_OR_RETURN(CompiledPatchHandle program, compile_against(patch, &*second.patch(), history));
    return document_digest(std::move(program), std::move(effects));
}

// Takes the transaction by value and ends by consuming it through set_document. The result carries
// the prepared edit, the restored sound and the maps used.
Result<ReplayRestoration, AuthoringError> check_replay_correspondence(EditTransaction transaction,
                                                                      const SoundDocument& document) {
    ORRIN_TRY(check_owned(document, transaction.allocation_history()));
    // A copy, so that a failure in remap or apply_correspondence leaves the transaction's own
    // reservations without the identities drawn here.
    IdentityReservations reservations = transaction.reservations();
    const auto ids = adoption::identities_of(document);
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
            const bool anchored = std::any_of(nodes.begin(), nodes.end(),
                                              [](const auto& n) { return n.id == 0 && adoption::is_input(n); });
            // The Input is taken out before allocation, otherwise remap would give it a fresh
            // identity and the anchor check would refuse the result. The list is sorted, so its
            // first element is the 0.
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
    // Has to come before set_document, which moves the transaction away. Merging keeps the larger
    // counters and the union of macro bits.
    transaction.reservations().merge(reservations);
    ORRIN_ASSIGN_OR_RETURN(PreparedEdit edit, std::move(transaction).set_document(restored));
    return ReplayRestoration{std::move(edit), std::move(restored), std::move(correspondence)};
}

}  // namespace orrin::sound_design
