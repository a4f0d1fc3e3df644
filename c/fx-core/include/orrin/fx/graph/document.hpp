// The effect document: the nodes of one effects graph, their kinds and
// parameter values, the connections between them and the output node. Plain
// values; building one validates nothing (compile.hpp does).
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "orrin/base/error.hpp"
#include "orrin/fx/graph/kind.hpp"
#include "orrin/synth/effect/error.hpp"

namespace orrin::fx {

using synth::EffectGraphError;

struct EffectConnection {
    std::uint32_t source = 0;
    double gain = 0.0;
    friend bool operator==(const EffectConnection&, const EffectConnection&) = default;
};

struct EffectNodeSpec {
    std::uint32_t id = 0;
    EffectKind kind;
    // At most one value per key, walked in key index order.
    std::map<EffectParameter, double> parameters;
    std::vector<EffectConnection> inputs;

    EffectNodeSpec() = default;
    EffectNodeSpec(std::uint32_t node_id, EffectKind node_kind) noexcept : id(node_id), kind(node_kind) {}

    // Appends a connection (a repeated source gives a second one).
    EffectNodeSpec with_input(std::uint32_t source, double gain) &&;
    EffectNodeSpec with_input(std::uint32_t source, double gain) const& {
        return EffectNodeSpec(*this).with_input(source, gain);
    }
    // Stores `value` under `parameter`, replacing an earlier value.
    EffectNodeSpec with_parameter(EffectParameter parameter, double value) &&;
    EffectNodeSpec with_parameter(EffectParameter parameter, double value) const& {
        return EffectNodeSpec(*this).with_parameter(parameter, value);
    }

    // The value stored under `parameter`, if any.
    std::optional<double> parameter_value(EffectParameter parameter) const;

    friend bool operator==(const EffectNodeSpec&, const EffectNodeSpec&) = default;
};

struct EffectDocument {
    std::uint32_t schema_version = 1;
    std::vector<EffectNodeSpec> nodes{EffectNodeSpec(0, EffectKind())};
    std::uint32_t output = 0;

    // Version 1, one `input` node with id 0, output 0: the chain that changes
    // nothing, and the default document.
    static EffectDocument pass_through() { return EffectDocument(); }

    // The verdict of compile_effect_graph.
    Status<EffectGraphError> validate() const;

    friend bool operator==(const EffectDocument&, const EffectDocument&) = default;
};

}  // namespace orrin::fx
