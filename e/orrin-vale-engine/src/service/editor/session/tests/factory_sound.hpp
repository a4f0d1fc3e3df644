// The factory sound with the longest patch text, for tests and benchmarks.
#pragma once

#include <cstddef>
#include <utility>

#include "orrin/synth/modular/patch/patch_json.hpp"
#include "orrin/synth/modular/presets/presets.hpp"

namespace orrin::service::editor::testing {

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

}  // namespace orrin::service::editor::testing
