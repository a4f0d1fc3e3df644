/*
 * Moves a replay record between live values, the ReplayWire struct and JSON text.
 * build_replay_wire collects the sound, identity maps and reservations, and serialize writes them
 * out; read_replay_wire brings text back into the struct but keeps the patch and effects as raw
 * JSON. decode_replay then builds the sound from those texts and checks ordering and ranges before
 * it fills maps and counters. A record that has only been read has therefore not passed those
 * later checks.
 */
#include "orrin/sound_design/variation/replay/wire.hpp"

#include <algorithm>
#include <array>

#include <fmt/format.h>

#include "orrin/fx/graph/document_json.hpp"
#include "orrin/json/mapping.hpp"
#include "orrin/sound_design/preset/document/codec.hpp"
#include "orrin/synth/modular/compile/compile.hpp"
#include "orrin/synth/modular/patch/patch_json.hpp"

namespace orrin::sound_design {

namespace {

constexpr std::string_view kOverDomain = "replay address count exceeds its active domain";
constexpr std::string_view kBadReplay = "invalid replay binding or allocation history";

// The order here fixes the case numbers in read_replay_wire: 0 is the version, 4 the identities.
constexpr json::Field kWireFields[] = {
    {"version"}, {"baseline"}, {"effects", false}, {"remap"}, {"identities"},
};
constexpr json::Record kWire{"struct Wire", kWireFields};

constexpr json::Field kCorrespondenceFields[] = {
    {"nodes"}, {"effects"}, {"macros"}, {"samples"}, {"wavetables"}, {"spectra"},
};
constexpr json::Record kCorrespondence{"struct Correspondence", kCorrespondenceFields};

// The lists of a correspondence in field order, with their active domains.
constexpr std::array<std::size_t, 6> kDomains = {kMaxReplayNodes,  kMaxReplayEffects, kMaxReplayMacros,
                                                 kMaxReplayAssets, kMaxReplayAssets,  kMaxReplayAssets};

std::array<ReplayAddresses*, 6> lists_of(CorrespondenceWire& c) {
    return {&c.nodes, &c.effects, &c.macros, &c.samples, &c.wavetables, &c.spectra};
}
std::array<const ReplayAddresses*, 6> lists_of(const CorrespondenceWire& c) {
    return {&c.nodes, &c.effects, &c.macros, &c.samples, &c.wavetables, &c.spectra};
}
std::array<IdentityMap*, 6> maps_of(Correspondence& c) {
    return {&c.nodes, &c.effects, &c.macros, &c.samples, &c.wavetables, &c.spectra};
}
std::array<const IdentityMap*, 6> maps_of(const Correspondence& c) {
    return {&c.nodes, &c.effects, &c.macros, &c.samples, &c.wavetables, &c.spectra};
}

// A list of at most `domain` elements.
Status<json::Error> check_bounded(const json::Value& value, std::size_t domain) {
    if (!value.is_array()) return fail(json::invalid_type(value, "a bounded replay address list"));
    if (value.size() > domain) return fail(value.error(std::string(kOverDomain)));
    return {};
}

// Requires exactly two elements before the iterator is advanced, which keeps both dereferences
// inside the array.
Result<std::pair<std::uint32_t, std::uint32_t>, json::Error> read_pair(const json::Value& value) {
    constexpr std::string_view kExpected = "a tuple of size 2";
    if (!value.is_array()) return fail(json::invalid_type(value, kExpected));
    if (value.size() != 2)
        return fail(value.error(fmt::format("invalid length {}, expected {}", value.size(), kExpected)));
    auto it = value.elements().begin();
    ORRIN_ASSIGN_OR_RETURN(const std::uint32_t first, json::read_u32(*it));
    ++it;
    ORRIN_ASSIGN_OR_RETURN(const std::uint32_t second, json::read_u32(*it));
    return std::pair{first, second};
}

// Pairs are stored in text order, duplicates included. They stay in lists rather than maps so that
// decode_replay can still see and refuse a wrong order.
Result<CorrespondenceWire, json::Error> read_correspondence(const json::Value& value) {
    CorrespondenceWire out;
    const auto lists = lists_of(out);
    const auto read_list = [&](std::size_t field, const json::Value& v) -> Status<json::Error> {
        ORRIN_TRY(check_bounded(v, kDomains[field]));
        return json::read_elements(v, [&](const json::Value& element) -> Status<json::Error> {
            ORRIN_ASSIGN_OR_RETURN(auto pair, read_pair(element));
            lists[field]->push_back(pair);
            return {};
        });
    };
    ORRIN_TRY(json::read_record(value, kCorrespondence, read_list));
    return out;
}

// Finds the legacy list in either record form without consuming it. A list of the wrong type
// passes through here and is left to read_reservations to judge.
Result<Reservations, json::Error> read_identities(const json::Value& value) {
    // The legacy list is bounded here; the record reader checks no ranges.
    std::optional<json::Value> legacy;
    if (value.is_object()) {
        legacy = value.find("legacy_macros");
    } else if (value.is_array() && value.size() > 5) {
        auto it = value.elements().begin();
        for (int i = 0; i < 5; ++i) ++it;
        legacy = *it;
    }
    if (legacy && legacy->is_array() && legacy->size() > kMaxLegacyMacros) {
        return fail(legacy->error(std::string(kOverDomain)));
    }
    return read_reservations(value);
}

void write_list(json::Writer& w, std::string_view key, const ReplayAddresses& list) {
    w.key(key);
    w.begin_array();
    for (const auto& [first, second] : list) {
        w.begin_array();
        w.unsigned_integer(first);
        w.unsigned_integer(second);
        w.end_array();
    }
    w.end_array();
}

PresetError bad_replay() { return PresetError::design(AuthoringError::message(kBadReplay)); }

// Shape rules of a record made in memory; text never reaches them.
bool within_domains(const ReplayWire& wire) {
    const auto lists = lists_of(wire.remap);
    for (std::size_t i = 0; i < lists.size(); ++i) {
        if (lists[i]->size() > kDomains[i]) return false;
    }
    // read_replay_wire stores the version number as it finds it; a record with version 2 is turned
    // away by this comparison.
    return wire.version == 1 && wire.baseline.size() <= synth::kMaxPatchDocumentBytes &&
           wire.identities.legacy_macros.size() <= kMaxLegacyMacros &&
           (!wire.effects || wire.effects->size() <= fx::kMaxEffectDocumentBytes);
}

// Turns a highest used identity back into a next-free counter: 7 gives 8, and an absent maximum
// gives fresh. The 64-bit sum lets 4294967295 become 4294967296.
std::uint64_t next_of(const std::optional<std::uint32_t>& maximum, std::uint64_t fresh) {
    return maximum ? std::uint64_t{*maximum} + 1 : fresh;
}

}  // namespace

// baseline and effects are inserted unchanged and must already be complete JSON values. Without
// effects the key is left out altogether, not written as null.
void ReplayWire::serialize(json::Writer& w) const {
    w.begin_object();
    w.key("version");
    w.unsigned_integer(version);
    w.key("baseline");
    w.raw(baseline);
    if (effects) {
        w.key("effects");
        w.raw(*effects);
    }
    w.key("remap");
    w.begin_object();
    write_list(w, "nodes", remap.nodes);
    write_list(w, "effects", remap.effects);
    write_list(w, "macros", remap.macros);
    write_list(w, "samples", remap.samples);
    write_list(w, "wavetables", remap.wavetables);
    write_list(w, "spectra", remap.spectra);
    w.end_object();
    w.key("identities");
    w.raw(reservations_to_json(identities));
    w.end_object();
}

std::string ReplayWire::to_json() const {
    json::Writer w(json::Layout::Compact);
    serialize(w);
    // Integers and texts that were JSON already: nothing the writer refuses.
    return std::move(w).finish().value();
}

// The embedded patch and effects are copied as text and not interpreted, so mistakes within them
// surface in decode_replay as patch or effects errors.
Result<ReplayWire, json::Error> read_replay_wire(std::string_view text) {
    ORRIN_ASSIGN_OR_RETURN(const json::Document document, json::Document::parse(text));
    ReplayWire out;
    ORRIN_TRY(
        json::read_record(document.root(), kWire, [&](std::size_t field, const json::Value& v) -> Status<json::Error> {
            switch (field) {
                case 0: return json::store(out.version, json::read_u32(v));
                case 1: out.baseline = std::string(v.raw()); return {};
                case 2:
                    // An explicit null has the same meaning as a missing key; both lead
                    // decode_replay to the pass-through effects.
                    if (v.is_null()) {
                        out.effects.reset();
                    } else {
                        out.effects = std::string(v.raw());
                    }
                    return {};
                case 3: return json::store(out.remap, read_correspondence(v));
                default: return json::store(out.identities, read_identities(v));
            }
        }));
    return out;
}

// Effects are written only when the sound has custom ones, which pairs with the pass-through
// default on decoding. The lists take the iteration order of the maps.
Result<ReplayWire, PresetError> build_replay_wire(const Correspondence& remap, const IdentityReservations& reservations,
                                                  const SoundDocument& sound) {
    ReplayWire wire;
    ORRIN_ASSIGN_OR_RETURN_WITH(auto baseline, synth::patch_to_json(sound.patch()->document), PresetError::patch);
    wire.baseline = std::move(baseline);
    if (sound.custom_effects()) {
        ORRIN_ASSIGN_OR_RETURN_WITH(auto effects, fx::effect_document_to_json(*sound.effects()), PresetError::effects);
        wire.effects = std::move(effects);
    }
    const auto maps = maps_of(remap);
    const auto lists = lists_of(wire.remap);
    for (std::size_t i = 0; i < maps.size(); ++i) lists[i]->assign(maps[i]->begin(), maps[i]->end());
    wire.identities = Reservations::of(reservations);
    return wire;
}

// Failures keep their source: patch, effects and design errors are wrapped separately, while
// broken record rules give the one bad_replay message. No partial result is returned.
Result<DecodedReplay, PresetError> decode_replay(const ReplayWire& wire,
                                                 const std::optional<AllocationHistoryHandle>& history,
                                                 const std::optional<dsp::ResourceLimits>& limits) {
    // Must stay first, so that text above the size limits is not handed to the patch and effects
    // parsers.
    if (!within_domains(wire)) return fail(bad_replay());
    ORRIN_ASSIGN_OR_RETURN_WITH(
        CompiledPatchHandle program,
        decode_embedded_patch(wire.baseline, history, limits.value_or(dsp::kEngineResourceLimits)), PresetError::patch);
    // Starting point for a record without effects; it is replaced as a whole when the record has
    // them.
    fx::EffectDocument effects = fx::EffectDocument::pass_through();
    if (wire.effects) {
        ORRIN_ASSIGN_OR_RETURN_WITH(auto read, fx::effect_document_from_json(*wire.effects), PresetError::effects);
        effects = std::move(read);
    }
    ORRIN_ASSIGN_OR_RETURN_WITH(auto sound, document_digest(std::move(program), std::move(effects)),
                                PresetError::design);

    Correspondence remap;
    const auto lists = lists_of(wire.remap);
    const auto maps = maps_of(remap);
    for (std::size_t i = 0; i < lists.size(); ++i) {
        const ReplayAddresses& list = *lists[i];
        // Looks for a neighbour pair whose first value fails to rise, so (3, 8), (3, 9) is
        // refused, as is (5, 1), (4, 2). Checking before the insert matters because the map would
        // hide a repeated or misplaced key. Second values are not compared here.
        const bool ascending = std::adjacent_find(list.begin(), list.end(), [](const auto& a, const auto& b) {
                                   return a.first >= b.first;
                               }) == list.end();
        if (!ascending) return fail(bad_replay());
        maps[i]->insert(list.begin(), list.end());
    }

    const Reservations& r = wire.identities;
    for (const auto* maximum :
         {&r.maximum_node, &r.maximum_effect, &r.maximum_sample, &r.maximum_wavetable, &r.maximum_spectrum}) {
        // A maximum of 0 would give counter 1, the same as an absent maximum, so an unused kind
        // has to be recorded as null.
        if (*maximum && **maximum < 1) return fail(bad_replay());
    }
    // Macro identities below kLegacyMacroCount belong in the slot list, so a maximum in that range
    // contradicts the record's layout.
    if (r.maximum_macro && *r.maximum_macro < kLegacyMacroCount) return fail(bad_replay());
    const auto& legacy = r.legacy_macros;
    // Bounds the shift that later turns a slot into a bit of the mask.
    if (std::any_of(legacy.begin(), legacy.end(), [](std::uint32_t m) { return m >= kLegacyMacroCount; })) {
        return fail(bad_replay());
    }
    // Refuses equal and falling neighbours. The binary searches below depend on this order.
    if (std::adjacent_find(legacy.begin(), legacy.end(), std::greater_equal<>()) != legacy.end()) {
        return fail(bad_replay());
    }
    // next_macro fills the lowest free slot first, so a macro in use implies that the slots
    // beneath it are reserved. If the largest new identity is 2 and is itself a legacy slot, then
    // 0, 1 and 2 must be listed; a larger identity is capped at the last slot, which requires the
    // full list.
    if (!remap.macros.empty()) {
        std::uint32_t largest = 0;
        for (const auto& [first, second] : remap.macros) largest = std::max(largest, second);
        const std::uint32_t top = std::min<std::uint32_t>(largest, kLegacyMacroCount - 1);
        for (std::uint32_t slot = 0; slot <= top; ++slot) {
            if (!std::binary_search(legacy.begin(), legacy.end(), slot)) return fail(bad_replay());
        }
    }

    // Rebuilds the counters that Reservations::of reduced to maxima, with the same fresh values: 1
    // for the plain kinds and kLegacyMacroCount for macros.
    IdentityReservations reservations;
    reservations.node = next_of(r.maximum_node, 1);
    reservations.effect = next_of(r.maximum_effect, 1);
    reservations.sample = next_of(r.maximum_sample, 1);
    reservations.wavetable = next_of(r.maximum_wavetable, 1);
    reservations.spectrum = next_of(r.maximum_spectrum, 1);
    reservations.macro = next_of(r.maximum_macro, kLegacyMacroCount);
    // Slots 0 and 2 give the mask 0b101.
    for (const std::uint32_t slot : legacy) reservations.legacy_macros |= static_cast<std::uint8_t>(1u << slot);
    return DecodedReplay{std::move(remap), reservations, std::move(sound)};
}

}  // namespace orrin::sound_design
