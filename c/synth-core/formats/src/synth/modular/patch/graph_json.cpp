/*
 * Converts the parts of a patch graph between JSON and structs: endpoints, parameter keys, cables,
 * modulations, macros and nodes, plus the mapping numbers they carry. Small readers are composed
 * into larger ones, and each passes its status upward. On the writing side, a parameter identifier
 * can be out of bounds, so writers that contain one test it before opening their object and return
 * the error with no half-written record behind. That early test is also why inner statuses are
 * discarded later. Field tables tie both directions together by index.
 */
#include "orrin/synth/modular/patch/graph_json.hpp"

#include <fmt/format.h>

#include <cmath>

#include "orrin/json/mapping.hpp"
#include "orrin/json/writer.hpp"
#include "orrin/synth/modular/patch/node_kind_json.hpp"
#include "orrin/synth/modular/patch/parameters_json.hpp"
#include "orrin/synth/modular/patch/selectors_json.hpp"
#include "read_support.hpp"

namespace orrin::synth {
namespace {

using detail::assign;
using detail::commit;
using detail::Keys;

// The single member name marks a double-width number; a binary32 value is written as a bare number
// and needs no record.
constexpr Field kWideFields[] = {{"binary64"}};
constexpr Field kEndpointFields[] = {{"node"}, {"port"}};
constexpr Field kKeyFields[] = {{"node"}, {"parameter"}};
constexpr Field kCableFields[] = {{"from"}, {"to"}, {"scale"}, {"offset"}};
// Differs from the cable table only in the name of the second member, which is what lets read_link
// and write_link serve both.
constexpr Field kModulationFields[] = {{"from"}, {"target"}, {"scale"}, {"offset"}};
constexpr Field kRouteFields[] = {{"target"}, {"depth"}};
constexpr Field kMacroFields[] = {{"id"}, {"name"}, {"value"}, {"routes"}};
// The indexes are used by the switch in read_node_spec and by the keys in write_node_spec.
// Inserting an entry in the middle shifts everything after it in both places, and "parameters"
// relies on being last because the reader handles it by default.
constexpr Field kNodeFields[] = {
    {"id"},
    {"kind"},
    {"stochastic_identity", false},
    {"sync_filter", false},
    {"phase_source_law", false},
    {"lfo_phase_law", false},
    {"oscillator_phase_law", false},
    {"oscillator_tuning_law", false},
    {"oscillator_precision", false},
    {"envelope_law", false},
    {"filter_numerics", false},
    {"function_numerics", false},
    {"fm_numerics", false},
    {"parameters", false},
};

// Pairs a table with the type name given to read_record. The writers need only the table, so they
// use the arrays directly.
constexpr Record kWide{"struct Wide", kWideFields};
constexpr Record kEndpoint{"struct Endpoint", kEndpointFields};
constexpr Record kKey{"struct ParameterKey", kKeyFields};
constexpr Record kCable{"struct Cable", kCableFields};
constexpr Record kModulation{"struct ParameterModulation", kModulationFields};
constexpr Record kRoute{"struct MacroRoute", kRouteFields};
constexpr Record kMacro{"struct MacroSpec", kMacroFields};
constexpr Record kNode{"struct NodeSpec", kNodeFields};

Status<json::Error> read_node_id(const Value& v, NodeId& out) { return assign(json::read_u32(v), out.value); }

Status<json::Error> read_mapping_into(const Value& v, MappingValue& out) { return assign(read_mapping_value(v), out); }

}  // namespace

// Accepts two forms and keeps the width: 0.5 becomes a binary32 value, while {"binary64":0.5}
// becomes a binary64 one. The form alone decides, so a bare number is read as a float even if its
// text has more digits than a float can hold.
Result<MappingValue, json::Error> read_mapping_value(const Value& value) {
    // A plain number reads the same directly as from its own text; only a
    // failure needs the nested reading for its message.
    if (value.is_number()) {
        if (auto f = json::read_f32(value)) return MappingValue::binary32(*f);
    }
    // A placeholder; the lambda replaces it on success, and on failure the function returns before
    // it could be used.
    MappingValue out = MappingValue::binary32(0.0f);
    auto ok = json::read_nested(value, [&](const Value& root) -> Status<json::Error> {
        // Anything that is not an object goes to read_f32, which supplies the error for an
        // unsuitable type.
        if (!root.is_object()) {
            ORRIN_ASSIGN_OR_RETURN(auto f, json::read_f32(root));
            out = MappingValue::binary32(f);
            return {};
        }
        double wide = 0.0;
        auto read = json::read_record(root, kWide,
                                      [&](std::size_t, const Value& v) { return assign(json::read_f64(v), wide); });
        // Leaving here on failure keeps the initial 0.0 in wide from being taken as a value that
        // was read.
        if (!read) return read;
        out = MappingValue::binary64(wide);
        return {};
    });
    ORRIN_TRY(ok);
    return out;
}

// Keeps the width through a round trip: read_mapping_value maps a bare number back to binary32 and
// the one-member object back to binary64. Writing a double as a bare number would make it come
// back as a float.
void write_mapping_value(json::Writer& writer, const MappingValue& value) {
    if (!value.is_binary64()) {
        writer.f32(value.binary32_value());
        return;
    }
    writer.begin_object();
    Keys{writer, kWideFields}(0).f64(value.binary64_value());
    writer.end_object();
}

Status<json::Error> read_endpoint(const Value& value, Endpoint& out) {
    Endpoint e;
    auto read = json::read_record(value, kEndpoint, [&](std::size_t i, const Value& v) {
        // The port is read as an 8-bit number, the node as a 32-bit one.
        return i == 0 ? read_node_id(v, e.node) : assign(json::read_u8(v), e.port);
    });
    return commit(read, e, out);
}

Status<json::Error> read_parameter_key(const Value& value, ParameterKey& out) {
    ParameterKey k;
    auto read = json::read_record(value, kKey, [&](std::size_t i, const Value& v) {
        return i == 0 ? read_node_id(v, k.node) : assign(read_parameter_id(v), k.parameter);
    });
    return commit(read, k, out);
}

namespace {

// Cables and modulations share their shape: a source endpoint, a target, a
// scale and an offset.
template <class Link, class Target>
Status<json::Error> read_link(const Value& value, const Record& record, Target Link::*target,
                              Status<json::Error> (*read_target)(const Value&, Target&), Link& out) {
    // The pointer to member selects where the second field lands: Cable::to or
    // ParameterModulation::target. The matching reader arrives as a function pointer, so the two
    // arguments must agree on Target, which the template enforces.
    Link link;
    auto read = json::read_record(value, record, [&](std::size_t i, const Value& v) -> Status<json::Error> {
        switch (i) {
            case 0: return read_endpoint(v, link.from);
            case 1: return read_target(v, link.*target);
            case 2: return read_mapping_into(v, link.scale);
            default: return read_mapping_into(v, link.offset);
        }
    });
    return commit(read, link, out);
}

// Written is void for endpoints and a status for parameter keys; the cast to void covers both. No
// error can be reported from here, so a caller whose target can fail must check it beforehand, as
// write_parameter_modulation does.
template <class Link, class Target, class Written>
void write_link(json::Writer& writer, std::span<const Field> fields, const Link& link, const Target& target,
                Written (*write_target)(json::Writer&, const Target&)) {
    const Keys key{writer, fields};
    writer.begin_object();
    write_endpoint(key(0), link.from);
    (void)write_target(key(1), target);
    write_mapping_value(key(2), link.scale);
    write_mapping_value(key(3), link.offset);
    writer.end_object();
}

}  // namespace

Status<json::Error> read_cable(const Value& value, Cable& out) {
    // The record and the member pointer must describe the same type; kCable names the second field
    // "to", and &Cable::to receives it.
    return read_link(value, kCable, &Cable::to, &read_endpoint, out);
}

Status<json::Error> read_parameter_modulation(const Value& value, ParameterModulation& out) {
    return read_link(value, kModulation, &ParameterModulation::target, &read_parameter_key, out);
}

Status<json::Error> read_macro_route(const Value& value, MacroRoute& out) {
    MacroRoute r;
    auto read = json::read_record(value, kRoute, [&](std::size_t i, const Value& v) {
        // The target is a parameter key and the depth is a mapping value, so a depth may be given
        // in either width.
        return i == 0 ? read_parameter_key(v, r.target) : read_mapping_into(v, r.depth);
    });
    return commit(read, r, out);
}

Status<json::Error> read_macro(const Value& value, MacroSpec& out) {
    MacroSpec m;
    auto read = json::read_record(value, kMacro, [&](std::size_t i, const Value& v) -> Status<json::Error> {
        switch (i) {
            case 0: return assign(json::read_u32(v), m.id);
            case 1: return assign(json::read_string(v), m.name);
            case 2: return read_mapping_into(v, m.value);
            // Routes are read in one by one with read_macro_route; a failing route makes the whole
            // macro fail.
            default: return detail::read_items(v, m.routes, read_macro_route);
        }
    });
    return commit(read, m, out);
}

// Starts from a default NodeSpec, so a member the callback is not called for keeps its default.
// The case numbers are positions in kNodeFields.
Status<json::Error> read_node_spec(const Value& value, NodeSpec& out) {
    NodeSpec n;
    auto read = json::read_record(value, kNode, [&](std::size_t i, const Value& v) -> Status<json::Error> {
        switch (i) {
            case 0: return read_node_id(v, n.id);
            case 1: return assign(read_node_kind(v), n.kind);
            case 2: {
                // An explicit null means no identity, the same state as a default that was never
                // filled. write_node_spec writes nothing for it, so null does not survive a round
                // trip as text, though the meaning does.
                if (v.is_null()) {
                    n.stochastic_identity.reset();
                    return {};
                }
                ORRIN_ASSIGN_OR_RETURN(n.stochastic_identity, json::read_u32(v));
                return {};
            }
            case 3: return read_selector(v, n.sync_filter);
            case 4: return read_selector(v, n.phase_source_law);
            case 5: return read_selector(v, n.lfo_phase_law);
            case 6: return read_selector(v, n.oscillator_phase_law);
            case 7: return read_selector(v, n.oscillator_tuning_law);
            case 8: return read_selector(v, n.oscillator_precision);
            case 9: return read_selector(v, n.envelope_law);
            case 10: return read_selector(v, n.filter_numerics);
            case 11: return read_selector(v, n.function_numerics);
            case 12: return read_selector(v, n.fm_numerics);
            default: return assign(read_parameter_values(v), n.parameters);
        }
    });
    return commit(read, n, out);
}

void write_endpoint(json::Writer& writer, const Endpoint& endpoint) {
    const Keys key{writer, kEndpointFields};
    writer.begin_object();
    key(0).unsigned_integer(endpoint.node.value);
    key(1).unsigned_integer(endpoint.port);
    writer.end_object();
}

// Can fail, unlike write_endpoint, because of the parameter identifier. For an identifier out of
// bounds, write_parameter_id is called only for its error, before the object is opened.
Status<json::Error> write_parameter_key(json::Writer& writer, const ParameterKey& key) {
    // The identifier is checked before anything is written.
    if (!key.parameter.within_bound()) return write_parameter_id(writer, key.parameter);
    const Keys field{writer, kKeyFields};
    writer.begin_object();
    field(0).unsigned_integer(key.node.value);
    // The status is held until the object has been closed, so begin and end stay balanced whatever
    // the result.
    auto ok = write_parameter_id(field(1), key.parameter);
    writer.end_object();
    return ok;
}

void write_cable(json::Writer& writer, const Cable& cable) {
    write_link(writer, kCableFields, cable, cable.to, &write_endpoint);
}

// The bound is tested here because write_link drops the status of its target writer. On a bad
// target, write_parameter_key returns the error from its own early test and no link object is
// begun.
Status<json::Error> write_parameter_modulation(json::Writer& writer, const ParameterModulation& modulation) {
    if (!modulation.target.parameter.within_bound()) return write_parameter_key(writer, modulation.target);
    write_link(writer, kModulationFields, modulation, modulation.target, &write_parameter_key);
    return {};
}

Status<json::Error> write_macro_route(json::Writer& writer, const MacroRoute& route) {
    // Same early test as for modulations; past this point the key's identifier is known to be in
    // bounds, so its status is ignored below.
    if (!route.target.parameter.within_bound()) return write_parameter_key(writer, route.target);
    const Keys key{writer, kRouteFields};
    writer.begin_object();
    (void)write_parameter_key(key(0), route.target);
    write_mapping_value(key(1), route.depth);
    writer.end_object();
    return {};
}

Status<json::Error> write_macro(json::Writer& writer, const MacroSpec& macro) {
    // All routes are checked before the first byte of the macro. With three routes and only the
    // third out of bounds, checking inside the array loop would already have written the id, name,
    // value and two routes.
    for (const MacroRoute& route : macro.routes) {
        if (!route.target.parameter.within_bound()) return write_parameter_key(writer, route.target);
    }
    const Keys key{writer, kMacroFields};
    writer.begin_object();
    key(0).unsigned_integer(macro.id);
    key(1).string(macro.name);
    write_mapping_value(key(2), macro.value);
    key(3).begin_array();
    // Statuses can be dropped because the loop above has checked each target.
    for (const MacroRoute& route : macro.routes) (void)write_macro_route(writer, route);
    writer.end_array();
    writer.end_object();
    return {};
}

Status<json::Error> write_node_spec(json::Writer& writer, const NodeSpec& node) {
    // Parameter identifiers are the last member written, yet they are checked first, so that an
    // error does not leave a partly written node. The first one out of bounds decides the error
    // returned.
    for (std::size_t i = 0; i < node.parameters.size(); ++i) {
        if (!node.parameters.id_at(i).within_bound()) return write_parameter_id(writer, node.parameters.id_at(i));
    }
    const Keys key{writer, kNodeFields};
    writer.begin_object();
    key(0).unsigned_integer(node.id.value);
    write_node_kind(key(1), node.kind);
    // key(2) is evaluated only when there is a value, since writing a key with nothing after it
    // would break the object. Zero is a real identity and is written; only an empty optional is
    // left out.
    if (node.stochastic_identity) key(2).unsigned_integer(*node.stochastic_identity);
    // These members pass key[i] and let write_member deal with both key and value. Indexes 3 to 12
    // match the cases in read_node_spec.
    write_member(writer, key[3], node.sync_filter);
    write_member(writer, key[4], node.phase_source_law);
    write_member(writer, key[5], node.lfo_phase_law);
    write_member(writer, key[6], node.oscillator_phase_law);
    write_member(writer, key[7], node.oscillator_tuning_law);
    write_member(writer, key[8], node.oscillator_precision);
    write_member(writer, key[9], node.envelope_law);
    write_member(writer, key[10], node.filter_numerics);
    write_member(writer, key[11], node.function_numerics);
    write_member(writer, key[12], node.fm_numerics);
    (void)write_parameter_values(key(13), node.parameters);
    writer.end_object();
    return {};
}

}  // namespace orrin::synth
