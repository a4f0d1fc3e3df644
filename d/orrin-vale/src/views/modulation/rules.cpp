/*
 * Decides which parameters can be modulated and supports the editing of a route from a source
 * module to such a parameter. One eligibility test serves the target search, the lookup in a
 * design and the final check of a draft, so they can't disagree. A draft moves from choosing or
 * repairing its source, through its target, to a finished route whose scale and offset are in the
 * design's mapping precision. The remaining functions build display text, element names and row
 * measures for the routes.
 */
#include "orrin/vale/workbench/modulation/rules.hpp"

#include <algorithm>
#include <cmath>
#include <ranges>

#include "orrin/synth/modular/compile/note_start.hpp"
#include "orrin/ulvar/kit/i18n/catalog_format.hpp"
#include "orrin/vale/workbench/design_lookup.hpp"

namespace orrin::vale::workbench {

namespace {

namespace catalog = synth::parameter_catalog;

constexpr float kRouteRowPitch = 64.0f;

// Works in place on single bytes and leaves everything outside A to Z alone, so multi-byte UTF-8
// characters stay intact.
void lower_ascii(std::string& text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
}

bool binary64_mappings(const synth::Patch& design) noexcept {
    return design.mapping_precision == synth::PrecisionLaw::Binary64;
}

}  // namespace

bool accepts_modulation_routes(const synth::ParameterDescriptor& descriptor) noexcept {
    // The phase and start values are the compiler's note-start set: one list.
    return descriptor.scale != synth::ParameterScale::Discrete &&
           !synth::compile::sets_note_start(descriptor.parameter);
}

bool kind_has_modulatable_parameter(const synth::NodeKind& kind) noexcept {
    return std::ranges::any_of(catalog::descriptors(catalog::key_of(kind)),
                               [](const synth::ParameterDescriptor& d) { return accepts_modulation_routes(d); });
}

// Returns null in three cases: the module is not in the design, its kind has no such parameter, or
// the parameter can't be modulated.
const synth::ParameterDescriptor* modulatable_parameter(const synth::Patch& design,
                                                        const synth::ParameterKey& key) noexcept {
    const synth::NodeSpec* node = find_module(design, key.node.value);
    if (node == nullptr) return nullptr;
    const synth::ParameterDescriptor* descriptor = catalog::descriptor(catalog::key_of(node->kind), key.parameter);
    return descriptor != nullptr && accepts_modulation_routes(*descriptor) ? descriptor : nullptr;
}

// Each word must occur somewhere in the label, its translation or the parameter's id text, in
// whatever order. An empty or blank search has no words, which every eligible parameter satisfies.
// Results keep the catalog's order.
std::vector<const synth::ParameterDescriptor*> target_candidates(const synth::NodeKind& kind, std::string_view search,
                                                                 const ulvar::kit::Catalog& catalog) {
    std::string needle(search);
    lower_ascii(needle);
    // These views point into needle, which must stay alive and unchanged while they are used.
    std::vector<std::string_view> words;
    for (auto word : std::views::split(needle, ' ')) {
        std::string_view w(word.begin(), word.end());
        // Tabs and line breaks separate words too.
        std::size_t from = 0;
        // Empty pieces are dropped, so repeated separators add no words. For "lfo\trate" the first
        // pass takes 0 to 3, the next starts at 4 and takes "rate". The loop ends because from
        // always moves past the separator or the end.
        while (from <= w.size()) {
            const std::size_t to = std::min(w.find_first_of("\t\n\r\f\v", from), w.size());
            if (to > from) words.push_back(w.substr(from, to - from));
            from = to + 1;
        }
    }
    std::vector<const synth::ParameterDescriptor*> out;
    std::string haystack;
    for (const synth::ParameterDescriptor& d : catalog::descriptors(catalog::key_of(kind))) {
        if (!accepts_modulation_routes(d)) continue;
        haystack.assign(d.label);
        haystack += ' ';
        haystack += catalog.lookup(d.label);
        haystack += ' ';
        haystack += d.parameter.text().view();
        lower_ascii(haystack);
        if (std::ranges::all_of(words, [&](std::string_view w) { return haystack.find(w) != std::string::npos; })) {
            out.push_back(&d);
        }
    }
    return out;
}

std::string target_count_text(const ulvar::kit::Catalog& catalog, std::size_t count) {
    const std::string n = std::to_string(count);
    const ulvar::kit::MessageArg args[] = {{"count", n}};
    return ulvar::kit::catalog_format::format_message(catalog.lookup("{count} eligible parameters"), args);
}

std::string target_choice_text(const ulvar::kit::Catalog& catalog, const synth::ParameterDescriptor& descriptor) {
    std::string out(catalog.lookup(descriptor.label));
    out += " \u00b7 ";
    out += descriptor.parameter.text().view();
    return out;
}

// Module 7 gives "graph-target-search:7". The module number keeps the names apart when several
// choosers exist, and the choice names add the parameter's id.
std::string target_search_element(std::uint32_t module) { return "graph-target-search:" + std::to_string(module); }
std::string target_count_element(std::uint32_t module) { return "graph-target-count:" + std::to_string(module); }
std::string target_choice_element(std::uint32_t module, synth::ParameterId parameter) {
    std::string out = "graph-target-choice:" + std::to_string(module) + ':';
    out += parameter.text().view();
    return out;
}

// NaN is tested first because std::clamp would return it unchanged, as both of its comparisons are
// false.
float target_chooser_width(float available) noexcept {
    // A NaN width takes the narrowest popup.
    return std::isnan(available) ? kTargetChooserMinWidth
                                 : std::clamp(available, kTargetChooserMinWidth, kTargetChooserMaxWidth);
}

// Converts both values in place and together, so the scale and offset of a route never end up in
// different precisions.
void bring_to_mapping_precision(synth::MappingValue& scale, synth::MappingValue& offset,
                                const synth::Patch& design) noexcept {
    const bool wide = binary64_mappings(design);
    scale = scale.in_precision(wide);
    offset = offset.in_precision(wide);
}

void bring_to_mapping_precision(RouteDraft& draft, const synth::Patch& design) noexcept {
    bring_to_mapping_precision(draft.new_scale, draft.new_offset, design);
}

bool has_named_output(const synth::NodeSpec& module) noexcept {
    return std::ranges::any_of(module.kind.outputs(), [](const synth::PortDescriptor& p) { return !p.name.empty(); });
}

const synth::ParameterDescriptor* route_draft_target(const RouteDraft& draft, const synth::Patch& design) noexcept {
    return draft.target ? modulatable_parameter(design, *draft.target) : nullptr;
}

// Keeps the chosen source if it exists and has a named output. Otherwise it takes the first
// suitable module in design order, skipping the target's own module. If there is none, the draft
// stays as it is.
void prepare_modulation_source(RouteDraft& draft, const synth::Patch& design) {
    const synth::NodeSpec* source = find_module(design, draft.source_module);
    if (source == nullptr || !has_named_output(*source)) {
        const auto replacement = std::ranges::find_if(design.nodes, [&](const synth::NodeSpec& m) {
            return has_named_output(m) && (!draft.target || m.id != draft.target->node);
        });
        if (replacement == design.nodes.end()) return;
        draft.source_module = replacement->id.value;
        draft.source_port = 0;
        // Needed for the port check below, since source may still be null here.
        source = &*replacement;
    }
    // A port left over from another module may not exist on this one: port 3 on a module with two
    // outputs becomes 0.
    if (draft.source_port >= source->kind.outputs().size()) draft.source_port = 0;
}

void choose_modulation_source(RouteDraft& draft, std::uint32_t module) noexcept {
    draft.source_module = module;
    draft.source_port = 0;
}

// Gives nothing when the target is unset or not eligible. The precision change is made on a copy,
// so the caller's draft keeps the values as entered. The source is copied without a check, so
// prepare_modulation_source belongs before this call.
std::optional<synth::ParameterModulation> route_draft_edit(const RouteDraft& draft, const synth::Patch& design) {
    if (route_draft_target(draft, design) == nullptr) return std::nullopt;
    RouteDraft wanted = draft;
    bring_to_mapping_precision(wanted, design);
    synth::ParameterModulation route;
    route.from = {synth::NodeId{draft.source_module}, draft.source_port};
    route.target = *draft.target;
    route.scale = wanted.new_scale;
    route.offset = wanted.new_offset;
    return route;
}

// Returns positions in design.modulations, not routes, so they hold only until that list changes.
// Later positions count as newer: matches at 0 and 2 give 2, then 0.
std::vector<std::size_t> routes_newest_first(const synth::Patch& design, const synth::ParameterKey& target) {
    std::vector<std::size_t> out;
    // Testing before the decrement lets the unsigned index reach 0 without wrapping, and an empty
    // list runs no pass.
    for (std::size_t i = design.modulations.size(); i-- > 0;) {
        if (design.modulations[i].target == target) out.push_back(i);
    }
    return out;
}

float route_row_padding(float height) noexcept {
    // Written as a negated comparison so that a NaN height also gives no padding.
    if (!(height < kRouteRowPitch)) return 0.0f;
    // Rounds the gap to steps of 1/32: a height of 50.3 leaves 13.7, which becomes 438/32, or
    // 13.6875.
    return std::round((kRouteRowPitch - height) * 32.0f) / 32.0f;
}

}  // namespace orrin::vale::workbench
