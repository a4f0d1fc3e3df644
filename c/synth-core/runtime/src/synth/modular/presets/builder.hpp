// Small builders that let each preset read like its table: nodes with named
// parameters, cables with their port numbers, macros with their routes.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

#include "orrin/synth/modular/patch/patch.hpp"

namespace orrin::synth::presets::build {

struct Value {
    std::string_view parameter;
    float value = 0.0f;
};

struct Route {
    std::uint32_t node = 0;
    std::string_view parameter;
    float depth = 0.0f;
};

ParameterId parameter(std::string_view name);
void set(NodeSpec& node, std::string_view name, float value);
NodeSpec node(std::uint32_t id, const NodeKind& kind, std::initializer_list<Value> values = {});
Cable cable(std::uint32_t from, std::uint8_t output, std::uint32_t to, std::uint8_t input, float scale,
            float offset = 0.0f);
ParameterModulation modulation(std::uint32_t from, std::uint8_t output, std::uint32_t node, std::string_view target,
                               float scale);
MacroSpec macro(std::uint32_t id, std::string name, float value, std::initializer_list<Route> routes);
VoiceConfig voice(float attack, float decay, float sustain, float release, float velocity_amount, float gain);
// k in at least two digits, as parameter names number their rows: 1 is "01".
std::string two_digits(int k);

// Puts the node in place of the one with its id, or adds it; nodes stay in id
// order.
void put(Patch& patch, NodeSpec node);
void remove(Patch& patch, std::uint32_t id);
NodeSpec& find(Patch& patch, std::uint32_t id);

// The four base cables into the filter, and the filter into the output.
std::vector<Cable> base_cables();
MacroSpec brightness();

}  // namespace orrin::synth::presets::build
