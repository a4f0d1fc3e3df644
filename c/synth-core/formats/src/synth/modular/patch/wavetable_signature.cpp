/*
 * Builds a compact text key from the bank and the phase source law of a wavetable node, and yields
 * nothing for other nodes or unexpected shapes. Nodes that agree in these two values, written
 * alike, get the same key whatever else they contain.
 */
#include "orrin/synth/modular/patch/wavetable_signature.hpp"

#include "orrin/json/writer.hpp"

namespace orrin::synth {

namespace {

// Generic JSON objects keep the last of repeated members.
std::optional<json::Value> member(const json::Value& object, std::string_view name) {
    std::optional<json::Value> found;
    for (const json::Member& m : object.members()) {
        if (m.name == name) found = m.value;
    }
    return found;
}

// A missing member and an explicit null give the same output, so the array keeps two entries: a
// node with neither value yields [null,null].
void write_or_null(json::Writer& w, const std::optional<json::Value>& v) {
    if (v) {
        w.value(*v);
    } else {
        w.null();
    }
}

}  // namespace

std::optional<std::string> wavetable_node_signature(const json::Value& node) {
    if (!node.is_object()) return std::nullopt;
    const auto kind = member(node, "kind");
    if (!kind || !kind->is_object()) return std::nullopt;
    const auto type = member(*kind, "type");
    if (!type || !type->is_string() || type->string() != "wavetable") return std::nullopt;
    json::Writer w(json::Layout::Compact);
    w.begin_array();
    write_or_null(w, member(*kind, "bank"));
    write_or_null(w, member(node, "phase_source_law"));
    w.end_array();
    auto text = std::move(w).finish();
    if (!text) return std::nullopt;  // unreachable: read numbers are finite and there is no cap
    return std::move(*text);
}

}  // namespace orrin::synth
