/*
 * Converts an effects setup between JSON text and its record. Reading goes down from the top
 * record to the list of buses, then to one bus name and one graph. The graph is checked for its
 * outer shape but kept as raw JSON text, so its nodes pass through here uninterpreted. Writing
 * parses those texts again and puts them back in place as values. Failures travel up as
 * json::Error.
 */
#include "orrin/synth/effect/setup_json.hpp"

#include <fmt/format.h>

#include <array>

#include "orrin/json/mapping.hpp"
#include "orrin/json/writer.hpp"
#include "synth/modular/patch/read_support.hpp"

namespace orrin::synth {
namespace {

using detail::expect_array;

// Reader and writer both go by position, 0 for master and 1 for track, so swapping the names would
// change which bus a text means.
constexpr std::array<std::string_view, 2> kBusNames{"master", "track"};

// Order counts in these tables: check_graph, read_bus_spec and the Keys helper pick a field by its
// index.
constexpr Field kSetupFields[] = {{"buses", false}};
constexpr Field kBusSpecFields[] = {{"bus"}, {"graph"}};
constexpr Field kGraphFields[] = {{"schema_version"}, {"nodes"}, {"output"}};

json::Error unknown_bus(const Value& at, std::string_view name) {
    return at.error(fmt::format("unknown variant `{}`, expected {}", name, json::expected_names(kBusNames)));
}

// Takes "master", {"master": null} or {"track": 3}. The writer produces the first and the last of
// these.
Result<EffectBus, json::Error> read_bus(const Value& value) {
    if (value.is_string()) {
        const std::string_view name = value.string();
        if (name == kBusNames[0]) return EffectBus::master();
        // A track bus cannot be named without its index.
        if (name == kBusNames[1])
            return std::unexpected(value.error("invalid type: unit variant, expected newtype variant"));
        return std::unexpected(unknown_bus(value, name));
    }
    if (!value.is_object()) return std::unexpected(json::invalid_type(value, "enum EffectBus"));
    // Must come before the next line, which takes the first member and needs one to exist.
    if (value.size() != 1) return std::unexpected(json::invalid_value(value, "map with a single key"));
    const json::Member m = *value.members().begin();
    if (m.name == kBusNames[0]) {
        if (!m.value.is_null()) return std::unexpected(json::invalid_type(m.value, "unit"));
        return EffectBus::master();
    }
    if (m.name == kBusNames[1]) {
        ORRIN_ASSIGN_OR_RETURN(auto index, json::read_u8(m.value));
        return EffectBus::track(index);
    }
    // The error is placed on the key, since the name is what does not match.
    return std::unexpected(unknown_bus(m.key, m.name));
}

// The effect document's top-level record; its nodes are left to the effects
// graph codec.
Status<json::Error> check_graph(const Value& value) {
    return json::read_record(value, {"struct EffectDocument", kGraphFields},
                             [&](std::size_t i, const Value& f) -> Status<json::Error> {
                                 // Index 1 is nodes; the other two, schema_version and output,
                                 // must both read as a u32.
                                 if (i == 1) return expect_array(f);
                                 ORRIN_TRY(json::read_u32(f));
                                 return {};
                             });
}

Status<json::Error> read_bus_spec(const Value& value, EffectBusSpec& out) {
    return json::read_record(value, {"struct EffectBusSpec", kBusSpecFields},
                             [&](std::size_t i, const Value& f) -> Status<json::Error> {
                                 if (i == 0) return json::store(out.bus, read_bus(f));
                                 ORRIN_TRY(check_graph(f));
                                 // Keeps the graph's source text; write_effects_setup has to parse
                                 // it again.
                                 out.graph.assign(f.raw());
                                 return {};
                             });
}

}  // namespace

Status<json::Error> read_effects_setup(const Value& value, EffectsSetup& out) {
    // Filled apart from `out`, which is not touched until commit gets the read status together
    // with the finished record.
    EffectsSetup setup;
    auto read = json::read_record(value, {"struct EffectsSetup", kSetupFields}, [&](std::size_t, const Value& f) {
        return detail::read_items(f, setup.buses, read_bus_spec);
    });
    return detail::commit(read, setup, out);
}

Result<EffectsSetup, json::Error> effects_setup_from_json(std::string_view text) {
    ORRIN_ASSIGN_OR_RETURN(auto doc, json::Document::parse(text));
    EffectsSetup setup;
    ORRIN_TRY(read_effects_setup(doc.root(), setup));
    return setup;
}

Status<json::Error> write_effects_setup(json::Writer& writer, const EffectsSetup& setup) {
    // Every graph is parsed before the first token goes out, so a refusal
    // leaves the writer untouched.
    std::vector<json::Document> graphs;
    graphs.reserve(setup.buses.size());
    for (const EffectBusSpec& spec : setup.buses) {
        ORRIN_ASSIGN_OR_RETURN(auto graph, json::Document::parse(spec.graph));
        graphs.push_back(std::move(graph));
    }
    const detail::Keys key{writer, kBusSpecFields};
    writer.begin_object();
    detail::Keys{writer, kSetupFields}(0).begin_array();
    // Entry i of graphs belongs to bus i, because the loop above pushed them in the same order.
    for (std::size_t i = 0; i < setup.buses.size(); ++i) {
        const EffectBusSpec& spec = setup.buses[i];
        writer.begin_object();
        if (spec.bus.is_master()) {
            key(0).string(kBusNames[0]);
        } else {
            key(0).begin_object();
            writer.key(kBusNames[1]);
            writer.unsigned_integer(spec.bus.track_index());
            writer.end_object();
        }
        key(1).value(graphs[i].root());
        writer.end_object();
    }
    writer.end_array();
    writer.end_object();
    return {};
}

Result<std::string, json::Error> effects_setup_to_json(const EffectsSetup& setup) {
    // The size cap goes in with the writer, so text that outgrows it is the writer's to report.
    json::Writer writer(json::Layout::Compact, kMaxEffectsSetupBytes);
    ORRIN_TRY(write_effects_setup(writer, setup));
    return std::move(writer).finish();
}

}  // namespace orrin::synth
