/*
 * Picks a display label for a list of sound edits by looking for the first edit that adds or
 * replaces something on the label lists. Effect edits are compared with the current effect
 * document, so that nodes already there don't count as new, while asset and synth node edits are
 * judged alone. An edit without a label is passed over, and a list with none gives no label.
 */
#include "orrin/service/performance/edit_labels.hpp"

#include <algorithm>
#include <array>
#include <string_view>
#include <utility>

#include "orrin/sound_design/library/current/effect_kinds.hpp"

namespace orrin::service {
namespace {

namespace sd = sound_design;

// Gates `effect_label`: a code absent here gets no edit label, even where `effect_kind_label` has
// a name for it. A new labelled effect needs its code here as well as a name in the catalog or the
// fallback switch.
constexpr std::array<std::uint8_t, 12> kLabelledEffectKinds = {7, 22, 23, 25, 26, 27, 28, 30, 31, 32, 33, 34};

// clang-format off
constexpr std::array<std::pair<std::uint8_t, std::string_view>, 10> kLabelledNodeKinds = {{
    {5, "Comb Resonator"}, {8, "Additive Oscillator"}, {9, "Wavetable Oscillator"}, {21, "Physical Noise"},
    {26, "Step Sequencer"}, {28, "Sequential Switch"}, {29, "Control Sequencer"}, {35, "Spectral Morph"},
    {36, "Sample Player"}, {37, "Granular Cloud"},
}};
// clang-format on

std::uint8_t code_of(const fx::EffectKind& kind) { return static_cast<std::uint8_t>(kind.code()); }

std::optional<std::string> effect_label(const fx::EffectKind& kind) {
    if (std::ranges::find(kLabelledEffectKinds, code_of(kind)) == kLabelledEffectKinds.end()) return std::nullopt;
    return effect_kind_label(code_of(kind));
}

std::optional<std::string> node_label(const synth::NodeSpec& node) {
    const auto code = static_cast<std::uint8_t>(node.kind.code());
    for (const auto& [labelled, name] : kLabelledNodeKinds) {
        if (labelled == code) return std::string(name);
    }
    return std::nullopt;
}

// Adding and replacing look at the new kind only. Replacing the whole document looks for the first
// labelled node that the current document doesn't hold.
std::optional<std::string> label_of(const sd::EffectEdit& edit, const fx::EffectDocument& current) {
    if (const auto* add = std::get_if<sd::effect_edits::AddNode>(&edit)) return effect_label(add->spec.kind);
    if (const auto* replace = std::get_if<sd::effect_edits::ReplaceNode>(&edit))
        return effect_label(replace->spec.kind);
    if (const auto* whole = std::get_if<sd::effect_edits::ReplaceDocument>(&edit)) {
        for (const fx::EffectNodeSpec& node : whole->document.nodes) {
            // Both id and kind must match. If node 4 changes from kind 7 to kind 22, it isn't held
            // and is labelled as kind 22.
            const bool held = std::ranges::any_of(current.nodes, [&](const fx::EffectNodeSpec& old) {
                return old.id == node.id && old.kind == node.kind;
            });
            if (held) continue;
            // A new node without a label doesn't end the search; a later one may still have one.
            if (auto label = effect_label(node.kind)) return label;
        }
    }
    return std::nullopt;
}

// Only samples and wavetables, added or replaced, count as custom assets; other asset edits give
// no label.
std::optional<std::string> label_of(const sd::AssetEdit& edit) {
    namespace asset = sd::asset_edits;
    const bool custom =
        std::holds_alternative<asset::AddSample>(edit) || std::holds_alternative<asset::ReplaceSample>(edit) ||
        std::holds_alternative<asset::AddWavetable>(edit) || std::holds_alternative<asset::ReplaceWavetable>(edit);
    if (custom) return std::string("Custom Audio / Wavetable Asset");
    return std::nullopt;
}

}  // namespace

std::string effect_kind_label(std::uint8_t kind) {
    for (const sd::EffectKindEntry& entry : sd::effect_kind_catalog()) {
        if (code_of(entry.kind) == kind) return std::string(entry.label);
    }
    // Reached only when the catalog has no entry for the code, so a catalog label wins over these
    // names.
    switch (kind) {
        case 31: return "Octave Synth";
        case 32: return "Stereo Detune";
        case 33: return "Harmonic Tremolo";
        case 34: return "Envelope Filter";
        default: return "Output Effect";
    }
}

// Order decides: a sample added before a node of kind 26 gives "Custom Audio / Wavetable Asset",
// the reverse order gives "Step Sequencer".
std::optional<std::string> edit_list_label(std::span<const sd::SoundEdit> edits, const fx::EffectDocument& current) {
    for (const sd::SoundEdit& edit : edits) {
        std::optional<std::string> label;
        if (const auto* effect = std::get_if<sd::EffectEdit>(&edit)) {
            label = label_of(*effect, current);
        } else if (const auto* asset = std::get_if<sd::AssetEdit>(&edit)) {
            label = label_of(*asset);
        } else if (const auto* add = std::get_if<sd::edits::AddNode>(&edit)) {
            label = node_label(add->node);
        } else if (const auto* replace = std::get_if<sd::edits::ReplaceNode>(&edit)) {
            label = node_label(replace->node);
        }
        if (label) return label;
    }
    return std::nullopt;
}

}  // namespace orrin::service
