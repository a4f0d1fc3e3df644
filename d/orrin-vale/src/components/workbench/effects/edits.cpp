/*
 * Turns output-effect commands into queued edits and supplies display text for effects and route
 * endpoints. Appending and deleting read the current effects document, work out edits against it
 * and push them into the caller's action list, while the page state passed in is changed at once.
 * The effects document must be present, because it is dereferenced without a test. The text
 * helpers go from typed values to name tables and fall back to fixed words or empty text when a
 * value has no entry.
 */
#include "orrin/vale/workbench/effects/edits.hpp"

#include <algorithm>
#include <array>
#include <string_view>

#include "orrin/sound_design/effects/chain.hpp"
#include "orrin/sound_design/library/current/effect_kinds.hpp"
#include "orrin/synth/modular/parameter/parameter_catalog.hpp"
#include "orrin/vale/workbench/design_lookup.hpp"

namespace orrin::vale::workbench {

namespace ee = sound_design::effect_edits;

namespace {

bool is_synth_input(const fx::EffectNodeSpec& node) noexcept { return node.kind.code() == fx::EffectKindCode::Input; }

// Indexed by the numeric value of a descriptor's unit, so the order must follow that enumeration;
// kSignalNames depends on PortSignal in the same way.
constexpr std::array<std::string_view, 12> kUnitNames = {
    "Hertz", "Milliseconds", "Semitones",         "Cents",         "Linear",         "Cycles", "Radians",
    "Count", "Decibels",     "DecibelsPerOctave", "QualityFactor", "SignalPerSecond"};
constexpr std::array<std::string_view, 13> kSignalNames = {
    "Audio",   "Hertz",  "Semitones",    "Cents",           "Decibels",          "Gate",         "Unipolar",
    "Bipolar", "Scalar", "Milliseconds", "SignalPerSecond", "DecibelsPerOctave", "QualityFactor"};

std::string endpoint_text(std::uint32_t module, std::string_view name, std::string_view unit) {
    std::string text = "#";
    text += std::to_string(module);
    text += ' ';
    text += name;
    text += " \u00B7 ";
    text += unit;
    return text;
}

}  // namespace

void append_output_effect(const sound_design::EditSession& design, EffectPageState& effects, fx::EffectKind kind,
                          std::vector<PanelAction>& actions) {
    const std::uint64_t next = design.reservations().effect;
    // Tested while the number is still 64 bits wide, because the narrowing below could wrap a
    // larger one onto a small id.
    if (next >= sound_design::kIdentityLimit) return;
    const auto id = static_cast<std::uint32_t>(next);
    const fx::EffectDocument& document = *design.current().effects();
    fx::EffectNodeSpec node = fx::EffectNodeSpec(id, kind).with_input(document.output, 1.0);
    // Both edits travel in one action. With output 4 and next id 7, node 7 is added reading from
    // 4, and the output then moves to 7.
    push_effect_edit_action(design, actions, kAppendOutputEffectLabel,
                            {ee::AddNode{std::move(node)}, ee::SetOutput{id}});
    effects.select(id);
    effects.appended_slot = id;
}

void delete_output_effect(const sound_design::EditSession& design, EffectPageState& effects, std::uint32_t id,
                          std::vector<PanelAction>& actions) {
    const fx::EffectDocument& document = *design.current().effects();
    const auto found = std::ranges::find_if(
        document.nodes, [&](const fx::EffectNodeSpec& node) { return node.id == id && !is_synth_input(node); });
    // An unknown id and the synth input both end here, with nothing queued and the drag left as it
    // was.
    if (found == document.nodes.end()) return;
    effects.drag_transaction.reset();

    std::vector<sound_design::EffectEdit> edits;
    // A serial chain is replaced by a whole document without the stage; another graph gets
    // separate edits that name only the node and, if it moves, the output.
    if (const auto chain = sound_design::project_effect_chain(document)) {
        auto removed = chain->remove_stage(id);
        if (!removed) return;
        edits.emplace_back(ee::ReplaceDocument{std::move(removed).value()});
    } else {
        std::optional<std::uint32_t> output = document.output;
        if (document.output == id) {
            output.reset();
            // The first input takes over the output. Deleting output 9 with inputs from 5 and 6
            // gives RemoveNode 9 and SetOutput 5; a node without inputs hands over to the synth
            // input.
            if (!found->inputs.empty()) {
                output = found->inputs.front().source;
            } else if (const auto input = std::ranges::find_if(document.nodes, is_synth_input);
                       input != document.nodes.end()) {
                output = input->id;
            }
            // Without either there is nothing the output could move to: the
            // node stays rather than leaving the document without an output.
            if (!output) return;
        }
        edits.emplace_back(ee::RemoveNode{id});
        if (*output != document.output) edits.emplace_back(ee::SetOutput{*output});
    }
    push_effect_edit_action(design, actions, kDeleteOutputEffectLabel, std::move(edits));
}

std::string_view output_effect_slot_label(const OutputEffectSlot& slot) {
    if (!slot.effect) return "Synth input";
    // Built once: slots ask for their labels every frame.
    static const std::vector<sound_design::EffectKindEntry> catalog = sound_design::effect_kind_catalog();
    for (const sound_design::EffectKindEntry& entry : catalog) {
        if (entry.kind.code() == slot.effect->code()) return entry.label;
    }
    return "Effect";
}

std::string describe_route_endpoint(const synth::NodeKind* kind, const RouteEndpoint& endpoint) {
    if (const auto* parameter = std::get_if<route_endpoints::Parameter>(&endpoint)) {
        // Stays null both for a missing node kind and for a parameter the catalog does not
        // describe, so one test covers the two.
        const synth::ParameterDescriptor* descriptor =
            kind ? synth::parameter_catalog::descriptor(synth::parameter_catalog::key_of(*kind), parameter->parameter)
                 : nullptr;
        if (!descriptor) return "Unavailable parameter";
        const auto unit = static_cast<std::size_t>(descriptor->unit);
        return endpoint_text(parameter->module, descriptor->label, unit < kUnitNames.size() ? kUnitNames[unit] : "");
    }
    const auto& output = std::get<route_endpoints::Output>(endpoint);
    // The port is an index into this kind's outputs, so both the pointer and the range are checked
    // before the lookup.
    if (!kind || output.port >= kind->outputs().size()) return "Unavailable output";
    const synth::PortDescriptor& port = kind->outputs()[output.port];
    return endpoint_text(output.module, port.name, signal_kind_name(port.signal));
}

std::string_view signal_kind_name(synth::PortSignal signal) noexcept {
    const auto index = static_cast<std::size_t>(signal);
    return index < kSignalNames.size() ? kSignalNames[index] : std::string_view{};
}

}  // namespace orrin::vale::workbench
