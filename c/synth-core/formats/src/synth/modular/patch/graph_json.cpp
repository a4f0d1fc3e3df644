#include "orrin/synth/modular/patch/graph_json.hpp"

#include <fmt/format.h>

#include <cmath>

#include "orrin/json/mapping.hpp"
#include "orrin/synth/modular/patch/node_kind_json.hpp"
#include "orrin/synth/modular/patch/selectors_json.hpp"
#include "orrin/json/writer.hpp"
#include "orrin/synth/modular/patch/parameters_json.hpp"
#include "read_support.hpp"

namespace orrin::synth {
namespace {

using detail::assign;
using json::Field;
using json::Record;
using json::Value;

constexpr Field kWideFields[] = {{"binary64"}};
constexpr Field kEndpointFields[] = {{"node"}, {"port"}};
constexpr Field kKeyFields[] = {{"node"}, {"parameter"}};
constexpr Field kCableFields[] = {{"from"}, {"to"}, {"scale"}, {"offset"}};
constexpr Field kModulationFields[] = {{"from"}, {"target"}, {"scale"}, {"offset"}};
constexpr Field kRouteFields[] = {{"target"}, {"depth"}};
constexpr Field kMacroFields[] = {{"id"}, {"name"}, {"value"}, {"routes"}};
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

Result<MappingValue, json::Error> read_mapping_value(const Value& value) {
    // A plain number reads the same directly as from its own text; only a
    // failure needs the nested reading for its message.
    if (value.is_number()) {
        if (auto f = json::read_f32(value)) return MappingValue::binary32(*f);
    }
    MappingValue out = MappingValue::binary32(0.0f);
    auto ok = json::read_nested(value, [&](const Value& root) -> Status<json::Error> {
        if (!root.is_object()) {
            ORRIN_ASSIGN_OR_RETURN(auto f, json::read_f32(root));
            out = MappingValue::binary32(f);
            return {};
        }
        double wide = 0.0;
        auto read = json::read_record(root, kWide, [&](std::size_t, const Value& v) {
            return assign(json::read_f64(v), wide);
        });
        if (!read) return read;
        out = MappingValue::binary64(wide);
        return {};
    });
    if (!ok) return std::unexpected(std::move(ok.error()));
    return out;
}

void write_mapping_value(json::Writer& writer, const MappingValue& value) {
    if (!value.is_binary64()) {
        writer.f32(value.binary32_value());
        return;
    }
    writer.begin_object();
    writer.key("binary64");
    writer.f64(value.binary64_value());
    writer.end_object();
}

Status<json::Error> read_endpoint(const Value& value, Endpoint& out) {
    Endpoint e;
    auto ok = json::read_record(value, kEndpoint, [&](std::size_t i, const Value& v) {
        return i == 0 ? read_node_id(v, e.node) : assign(json::read_u8(v), e.port);
    });
    if (!ok) return ok;
    out = e;
    return {};
}

Status<json::Error> read_parameter_key(const Value& value, ParameterKey& out) {
    ParameterKey k;
    auto ok = json::read_record(value, kKey, [&](std::size_t i, const Value& v) {
        return i == 0 ? read_node_id(v, k.node) : assign(read_parameter_id(v), k.parameter);
    });
    if (!ok) return ok;
    out = k;
    return {};
}

Status<json::Error> read_cable(const Value& value, Cable& out) {
    Cable c;
    auto ok = json::read_record(value, kCable, [&](std::size_t i, const Value& v) -> Status<json::Error> {
        switch (i) {
            case 0: return read_endpoint(v, c.from);
            case 1: return read_endpoint(v, c.to);
            case 2: return read_mapping_into(v, c.scale);
            default: return read_mapping_into(v, c.offset);
        }
    });
    if (!ok) return ok;
    out = c;
    return {};
}

Status<json::Error> read_parameter_modulation(const Value& value, ParameterModulation& out) {
    ParameterModulation m;
    auto ok = json::read_record(value, kModulation, [&](std::size_t i, const Value& v) -> Status<json::Error> {
        switch (i) {
            case 0: return read_endpoint(v, m.from);
            case 1: return read_parameter_key(v, m.target);
            case 2: return read_mapping_into(v, m.scale);
            default: return read_mapping_into(v, m.offset);
        }
    });
    if (!ok) return ok;
    out = m;
    return {};
}

Status<json::Error> read_macro_route(const Value& value, MacroRoute& out) {
    MacroRoute r;
    auto ok = json::read_record(value, kRoute, [&](std::size_t i, const Value& v) {
        return i == 0 ? read_parameter_key(v, r.target) : read_mapping_into(v, r.depth);
    });
    if (!ok) return ok;
    out = r;
    return {};
}

Status<json::Error> read_macro(const Value& value, MacroSpec& out) {
    MacroSpec m;
    auto ok = json::read_record(value, kMacro, [&](std::size_t i, const Value& v) -> Status<json::Error> {
        switch (i) {
            case 0: return assign(json::read_u32(v), m.id);
            case 1: return assign(json::read_string(v), m.name);
            case 2: return read_mapping_into(v, m.value);
            default:
                m.routes.clear();
                return json::read_elements(v, [&](const Value& e) -> Status<json::Error> {
                    MacroRoute r;
                    ORRIN_TRY(read_macro_route(e, r));
                    m.routes.push_back(r);
                    return {};
                });
        }
    });
    if (!ok) return ok;
    out = std::move(m);
    return {};
}

Status<json::Error> read_node_spec(const Value& value, NodeSpec& out) {
    NodeSpec n;
    auto ok = json::read_record(value, kNode, [&](std::size_t i, const Value& v) -> Status<json::Error> {
        switch (i) {
            case 0: return read_node_id(v, n.id);
            case 1: return assign(read_node_kind(v), n.kind);
            case 2: {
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
    if (!ok) return ok;
    out = std::move(n);
    return {};
}

void write_endpoint(json::Writer& writer, const Endpoint& endpoint) {
    writer.begin_object();
    writer.key("node");
    writer.unsigned_integer(endpoint.node.value);
    writer.key("port");
    writer.unsigned_integer(endpoint.port);
    writer.end_object();
}

Status<json::Error> write_parameter_key(json::Writer& writer, const ParameterKey& key) {
    // The identifier is checked before anything is written.
    if (!key.parameter.within_bound()) return write_parameter_id(writer, key.parameter);
    writer.begin_object();
    writer.key("node");
    writer.unsigned_integer(key.node.value);
    writer.key("parameter");
    auto ok = write_parameter_id(writer, key.parameter);
    writer.end_object();
    return ok;
}

void write_cable(json::Writer& writer, const Cable& cable) {
    writer.begin_object();
    writer.key("from");
    write_endpoint(writer, cable.from);
    writer.key("to");
    write_endpoint(writer, cable.to);
    writer.key("scale");
    write_mapping_value(writer, cable.scale);
    writer.key("offset");
    write_mapping_value(writer, cable.offset);
    writer.end_object();
}

Status<json::Error> write_parameter_modulation(json::Writer& writer, const ParameterModulation& modulation) {
    if (!modulation.target.parameter.within_bound()) return write_parameter_key(writer, modulation.target);
    writer.begin_object();
    writer.key("from");
    write_endpoint(writer, modulation.from);
    writer.key("target");
    (void)write_parameter_key(writer, modulation.target);
    writer.key("scale");
    write_mapping_value(writer, modulation.scale);
    writer.key("offset");
    write_mapping_value(writer, modulation.offset);
    writer.end_object();
    return {};
}

Status<json::Error> write_macro_route(json::Writer& writer, const MacroRoute& route) {
    if (!route.target.parameter.within_bound()) return write_parameter_key(writer, route.target);
    writer.begin_object();
    writer.key("target");
    (void)write_parameter_key(writer, route.target);
    writer.key("depth");
    write_mapping_value(writer, route.depth);
    writer.end_object();
    return {};
}

Status<json::Error> write_macro(json::Writer& writer, const MacroSpec& macro) {
    for (const MacroRoute& route : macro.routes) {
        if (!route.target.parameter.within_bound()) return write_parameter_key(writer, route.target);
    }
    writer.begin_object();
    writer.key("id");
    writer.unsigned_integer(macro.id);
    writer.key("name");
    writer.string(macro.name);
    writer.key("value");
    write_mapping_value(writer, macro.value);
    writer.key("routes");
    writer.begin_array();
    for (const MacroRoute& route : macro.routes) (void)write_macro_route(writer, route);
    writer.end_array();
    writer.end_object();
    return {};
}

Status<json::Error> write_node_spec(json::Writer& writer, const NodeSpec& node) {
    for (std::size_t i = 0; i < node.parameters.size(); ++i) {
        if (!node.parameters.id_at(i).within_bound()) return write_parameter_id(writer, node.parameters.id_at(i));
    }
    writer.begin_object();
    writer.key("id");
    writer.unsigned_integer(node.id.value);
    writer.key("kind");
    write_node_kind(writer, node.kind);
    if (node.stochastic_identity) {
        writer.key("stochastic_identity");
        writer.unsigned_integer(*node.stochastic_identity);
    }
    write_member(writer, "sync_filter", node.sync_filter);
    write_member(writer, "phase_source_law", node.phase_source_law);
    write_member(writer, "lfo_phase_law", node.lfo_phase_law);
    write_member(writer, "oscillator_phase_law", node.oscillator_phase_law);
    write_member(writer, "oscillator_tuning_law", node.oscillator_tuning_law);
    write_member(writer, "oscillator_precision", node.oscillator_precision);
    write_member(writer, "envelope_law", node.envelope_law);
    write_member(writer, "filter_numerics", node.filter_numerics);
    write_member(writer, "function_numerics", node.function_numerics);
    write_member(writer, "fm_numerics", node.fm_numerics);
    writer.key("parameters");
    (void)write_parameter_values(writer, node.parameters);
    writer.end_object();
    return {};
}

}  // namespace orrin::synth
