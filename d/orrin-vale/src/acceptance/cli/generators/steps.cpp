/*
 * Shared steps for the acceptance checks: they perform UI actions, wait for the authoring worker,
 * compare whole patches and turn results into JSON evidence. Failures travel back as status values
 * through ORRIN_TRY, so a sequence stops at its first failing step. Patches are compared as wholes
 * against a copy changed by hand, which catches unwanted changes to other fields. The worker has
 * to be waited for before the document is read after a typed or dragged edit.
 */
#include "steps.hpp"

#include <algorithm>
#include <charconv>
#include <utility>

#include "orrin/base/assert.hpp"
#include "orrin/json/writer.hpp"
#include "orrin/synth/modular/patch/graph_json.hpp"

namespace orrin::vale::app::generators {

AcceptanceStatus check_failed(std::string_view text) { return fail(acceptance_error(text)); }

// Clicks run in the order given and stop at the first failure, so a menu has to come before its
// entry, as in menu-edit then undo.
AcceptanceStatus click_each(AcceptanceUi& ui, std::initializer_list<std::string_view> ids) {
    for (const std::string_view id : ids) ORRIN_TRY(acceptance_step(ui.click_element(id)));
    return {};
}

// This is a reference into the current document. A caller that needs the state from before an edit
// must copy it into a Patch first.
const synth::Patch& current_design(const AppState& state) { return state.edit.current().patch()->document; }

std::uint64_t current_revision(const AppState& state) { return state.edit.revision(); }

// A freshly dragged cable is expected to carry scale 1 and offset 0. Both are set here so that the
// cable can be compared in full.
synth::Cable dragged_cable(std::uint32_t from, std::uint8_t from_port, std::uint32_t to, std::uint8_t to_port) {
    synth::Cable cable;
    cable.from = {synth::NodeId{from}, from_port};
    cable.to = {synth::NodeId{to}, to_port};
    cable.scale = synth::MappingValue::binary32(1.0f);
    cable.offset = synth::MappingValue::binary32(0.0f);
    return cable;
}

std::string parameter_id_text(synth::ParameterId id) { return std::string(id.text().view()); }

AcceptanceStatus prepare_graph(AcceptanceUi& ui, std::optional<std::uint32_t> selected, ulvar::gui::Vec2 screen,
                               std::uint32_t module) {
    // Without a value the present selection is kept.
    if (selected) ui.state().selected_module = selected;
    ui.set_screen(screen);
    // The new screen size has to take effect before the graph node is opened.
    ui.settle();
    return acceptance_step(ui.open_graph_node(module));
}

// For module 7 and count 32 this types 32 into topology:7:count. Success leaves the document
// expanded, since redo is the last edit, and returns a copy of that patch for the caller to build
// on.
Result<synth::Patch, service::BoxedError> expand_with_undo_redo(AcceptanceUi& ui, std::uint32_t module,
                                                                std::uint32_t count, synth::NodeKind expanded_kind,
                                                                const ExpansionTexts& texts) {
    AppState& state = ui.state();
    const synth::Patch baseline = current_design(state);
    ORRIN_TRY(acceptance_step(ui.submit_text("topology:" + std::to_string(module) + ":count", std::to_string(count))));
    ORRIN_TRY(acceptance_step(ui.wait_authoring_worker()));
    const synth::Patch expanded = current_design(state);
    synth::Patch expected = baseline;
    for (synth::NodeSpec& node : expected.nodes) {
        // The kind is the one field allowed to change. If no node has this id, expected stays
        // equal to the baseline and an actual expansion is reported as a mismatch.
        if (node.id.value == module) node.kind = expanded_kind;
    }
    if (expanded != expected) return fail(service::BoxedError::text(std::string(texts.expansion)));
    ORRIN_TRY(click_each(ui, {"menu-edit", "undo"}));
    if (current_design(state) != baseline) return fail(service::BoxedError::text(std::string(texts.undo)));
    ORRIN_TRY(click_each(ui, {"menu-edit", "redo"}));
    if (current_design(state) != expanded) return fail(service::BoxedError::text(std::string(texts.redo)));
    return expanded;
}

// The caller's expected patch grows by one cable per row, so after success it equals the document
// and can be used for later checks.
AcceptanceStatus drag_cables(AcceptanceUi& ui, synth::Patch& expected, std::span<const DragEntry> table,
                             std::string_view prefix) {
    for (const DragEntry& entry : table) {
        ORRIN_TRY(acceptance_step(ui.drag_between(entry.from, entry.to)));
        ORRIN_TRY(acceptance_step(ui.wait_authoring_worker()));
        // Appending sets the required order: a new cable must come last, and cables already there
        // must stay, even when two end at the same input.
        expected.cables.push_back(entry.cable);
        if (current_design(ui.state()) != expected) {
            // The message names the failing drag and ends with the UI status, for example the
            // prefix, then graph-out:8:0 -> graph-in:7:97 and the status text.
            return check_failed(std::string(prefix) + std::string(entry.from) + " -> " + std::string(entry.to) + "; " +
                                ui.state().status);
        }
    }
    return {};
}

// Comparing the revision too tells a refused edit from one that was applied and then taken back.
bool unchanged(const AppState& state, const synth::Patch& expected, std::uint64_t revision) {
    return current_design(state) == expected && current_revision(state) == revision;
}

AcceptanceStatus commit_physical_widget(AcceptanceUi& ui, std::uint32_t module, synth::ParameterId parameter,
                                        std::string_view text, std::string_view failure, RevealStep reveal) {
    AppState& state = ui.state();
    const std::string name = parameter_id_text(parameter);
    // Filtering by the parameter's name brings its row up, and settling lets the UI lay it out
    // before text is submitted.
    state.panels.sound_view.graph.parameter_filter = name;
    ui.settle();
    // The reveal step is optional and runs after the filter has settled, just before the field is
    // used.
    if (reveal != nullptr) ORRIN_TRY(reveal(ui));
    ORRIN_TRY(acceptance_step(ui.submit_text("parameter:" + std::to_string(module) + ":" + name, text)));
    // The row's edit is prepared by the background job.
    ORRIN_TRY(acceptance_step(ui.wait_authoring_worker()));
    const synth::Patch& design = current_design(state);
    const auto node = std::ranges::find(design.nodes, synth::NodeId{module}, &synth::NodeSpec::id);
    check(node != design.nodes.end(), "the checked module is missing");
    const std::optional<synth::MappingValue> stored = node->parameters.get(parameter);
    // The expected value is read from the same text that was typed, so 0.5 gives 0.5f and must
    // match the stored binary32 value exactly.
    float typed = 0.0f;
    const auto read = std::from_chars(text.data(), text.data() + text.size(), typed);
    if (read.ec != std::errc{}) return check_failed("not a number: " + std::string(text));
    // A parameter with no stored value counts as a failure, even if its default happens to equal
    // the typed number.
    if (!stored || !(*stored == synth::MappingValue::binary32(typed))) return check_failed(failure);
    return {};
}

namespace {

// The callback must write one complete JSON value, because finish is called right after it and a
// refused result trips the check.
std::string compact_json(const auto& write) {
    json::Writer w(json::Layout::Compact);
    write(w);
    auto text = std::move(w).finish();
    check(text.has_value(), "diagnostic JSON refused");
    return std::move(*text);
}

}  // namespace

std::string cable_text(const synth::Cable& cable) {
    return compact_json([&](json::Writer& w) { synth::write_cable(w, cable); });
}

// An empty span gives an empty array.
std::string cables_text(std::span<const synth::Cable> cables) {
    return compact_json([&](json::Writer& w) {
        w.begin_array();
        for (const synth::Cable& c : cables) synth::write_cable(w, c);
        w.end_array();
    });
}

Result<AcceptanceElement, service::BoxedError> element_entry(const AcceptanceUi& ui, std::string_view id) {
    // The lookup reports its error as text, which is boxed here so that callers can pass it on
    // with their other failures.
    ORRIN_ASSIGN_OR_RETURN_WITH(AcceptanceElement entry, ui.find_element(id), service::BoxedError::text);
    return entry;
}

std::string element_text(const AcceptanceElement& element) {
    return element.id + " widget " + std::to_string(element.widget_id) + " rect " + format_rect(element.rect) +
           " hit " + format_rect(element.hit);
}

namespace {

// Types are matched exactly, which is why callers write integers as std::uint64_t{32}. The last
// branch takes the cable list, so a new alternative in EvidenceValue needs its own branch ahead of
// it.
void write_evidence_value(json::Writer& w, const EvidenceValue& value) {
    std::visit(
        [&w]<typename T>(const T& v) {
            if constexpr (std::is_same_v<T, bool>) {
                w.boolean(v);
            } else if constexpr (std::is_same_v<T, std::uint64_t>) {
                w.unsigned_integer(v);
            } else if constexpr (std::is_same_v<T, double>) {
                w.f64(v);
            } else if constexpr (std::is_same_v<T, std::string>) {
                w.string(v);
            } else if constexpr (std::is_same_v<T, std::vector<std::uint64_t>>) {
                w.begin_array();
                for (const std::uint64_t n : v) w.unsigned_integer(n);
                w.end_array();
            } else {
                w.begin_array();
                for (const synth::Cable& c : v) synth::write_cable(w, c);
                w.end_array();
            }
        },
        value);
}

}  // namespace

std::string evidence_text(const Evidence& evidence) {
    json::Writer w(json::Layout::Pretty);
    w.begin_object();
    // Keys appear in the container's iteration order.
    for (const auto& [key, value] : evidence) {
        w.key(key);
        write_evidence_value(w, value);
    }
    w.end_object();
    auto text = std::move(w).finish();
    // Keys are this system's texts and every number is finite: the writer cannot refuse.
    check(text.has_value(), "evidence JSON refused");
    return std::move(*text);
}

AcceptanceStatus write_evidence(const std::filesystem::path& path, const Evidence& evidence) {
    return write_acceptance_artifact(path, evidence_text(evidence));
}

}  // namespace orrin::vale::app::generators
