// The factory sound with the longest patch text, and that sound grown to 256
// continuous parameters with a new value for each, for tests and benchmarks.
#pragma once

#include <bit>
#include <cmath>
#include <cstddef>
#include <utility>
#include <vector>

#include "orrin/service/editor/session/physical/baseline.hpp"
#include "orrin/synth/modular/parameter/parameter_catalog.hpp"
#include "orrin/synth/modular/patch/patch_json.hpp"
#include "orrin/synth/modular/presets/presets.hpp"

namespace orrin::service::editor::testing {

inline synth::NodeSpec lfo_node(std::uint32_t id) {
    synth::NodeSpec node;
    node.id = synth::NodeId{id};
    node.kind = synth::NodeKind::lfo(synth::LfoShape::Sine);
    return node;
}

inline synth::Patch largest_factory_sound() {
    synth::Patch largest;
    std::size_t size = 0;
    for (const auto& factory : synth::presets::factory_patches()) {
        synth::Patch patch = factory.build();
        const std::size_t text = synth::patch_to_json(patch).value().size();
        if (text > size) {
            size = text;
            largest = std::move(patch);
        }
    }
    return largest;
}

// The largest factory sound has 24 continuous parameters; 96 LFOs bring it to 256.
inline synth::Patch largest_sound_of_256_controls() {
    synth::Patch patch = largest_factory_sound();
    for (std::uint32_t i = 0; i < 96; ++i) patch.nodes.push_back(lfo_node(900 + i));
    return patch;
}

// A value other than the current one for each of the first 256 continuous,
// bounded parameters of the sound, in node and table order; empty when a
// parameter's current value cannot be found.
inline std::vector<ControlWire> new_values_of_256_controls(const sound_design::SoundDocument& sound) {
    std::vector<ControlWire> values;
    for (const auto& node : sound.patch()->document.nodes) {
        const auto rows = synth::parameter_catalog::descriptors(synth::parameter_catalog::key_of(node.kind));
        for (std::size_t r = 0; r < rows.size() && values.size() < kMaxControlUpdates; ++r) {
            const auto& row = rows[r];
            if (row.scale == synth::ParameterScale::Discrete || !std::isfinite(row.maximum)) continue;
            ControlWire value{ControlWire::Parameter{synth::ParameterKey{node.id, row.parameter}, 0}};
            const auto current = find_control_target(sound, value);
            if (!current) return {};
            // Rising through the rows keeps each kind's ordered pairs (start before end) in order.
            const float share = 0.25f + 0.5f * static_cast<float>(r) / static_cast<float>(rows.size());
            float v = row.minimum + (row.maximum - row.minimum) * share;
            if (static_cast<double>(v) == *current) v = std::nextafter(v, row.maximum);
            std::get<ControlWire::Parameter>(value.value).bits = std::bit_cast<std::uint32_t>(v);
            values.push_back(value);
        }
    }
    return values;
}

}  // namespace orrin::service::editor::testing
