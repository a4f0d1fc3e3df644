/*
 * Gives the generator checks their shared steps: clicking through the interface, reading the
 * current design and writing evidence. Harness failures and fixed texts both become the one
 * acceptance status, so a check can return at the first that fails. Evidence goes from a map of
 * typed values through the JSON writer to a text, and from there to an artifact file.
 */
#include "steps.hpp"

#include <utility>

#include "orrin/base/assert.hpp"
#include "orrin/json/writer.hpp"
#include "orrin/synth/modular/patch/graph_json.hpp"

namespace orrin::vale::app::generators {

AcceptanceStatus check_failed(std::string_view text) { return fail(service::BoxedError::text(std::string(text))); }

AcceptanceStatus ui_step(UiStatus status) {
    if (!status) return fail(service::BoxedError::text(std::move(status.error())));
    return {};
}

AcceptanceStatus click_each(AcceptanceUi& ui, std::initializer_list<std::string_view> ids) {
    // Stops at the first click that fails: later ids are not clicked, and earlier clicks stay in
    // effect. An empty list succeeds.
    for (const std::string_view id : ids) ORRIN_TRY(ui_step(ui.click_element(id)));
    return {};
}

// The reference reaches into the current edit's document, so take a copy before a step that edits
// if the earlier design is needed for comparison.
const synth::Patch& current_design(const AppState& state) { return state.edit.current().patch()->document; }

std::uint64_t current_revision(const AppState& state) { return state.edit.revision(); }

synth::Cable dragged_cable(std::uint32_t from, std::uint8_t from_port, std::uint32_t to, std::uint8_t to_port) {
    synth::Cable cable;
    cable.from = {synth::NodeId{from}, from_port};
    cable.to = {synth::NodeId{to}, to_port};
    cable.scale = synth::MappingValue::binary32(1.0f);
    cable.offset = synth::MappingValue::binary32(0.0f);
    return cable;
}

namespace {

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
                // The one type left here is the list of cables. A type added to EvidenceValue
                // needs its own branch above, or it would be handled as cables.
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
    // The map's own order fixes the order of the keys, whatever the order in which they were
    // inserted.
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
