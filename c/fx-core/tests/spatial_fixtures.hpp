// A studio delay or room driven directly through its operations, at its
// default controls with chosen overrides, one steady update per frame.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

#include "graph_fixtures.hpp"
#include "orrin/fx/graph/descriptor.hpp"
#include "orrin/fx/graph/storage.hpp"
#include "spatial/delay_room_ops.hpp"

namespace orrin::fx::testing {

// The kind's controls at `rate`: descriptors in order.
inline std::vector<EffectParameterDescriptor> descriptors_at(EffectKindCode code, float rate) {
    auto list = effect_parameter_descriptors_at_rate(EffectKind::plain(code), rate);
    EXPECT_TRUE(list);
    return std::move(*list);
}

template <StudioKind K>
struct Studio {
    using Ops = detail::StudioOps<K>;
    using State = typename Ops::State;

    EffectKindCode code;
    float rate;
    std::vector<EffectParameterDescriptor> descriptors;
    std::vector<double> values;
    std::unique_ptr<State> state;

    Studio(EffectKindCode kind, float sample_rate, std::initializer_list<std::pair<EffectParameter, double>> set = {})
        : code(kind), rate(sample_rate), descriptors(descriptors_at(kind, sample_rate)) {
        for (const EffectParameterDescriptor& d : descriptors) values.push_back(d.default_value);
        for (const auto& [key, value] : set) values[index(key)] = value;
        auto shape = node_storage_shape(EffectKind::plain(kind), sample_rate);
        EXPECT_TRUE(shape);
        state.reset(Ops::construct(*shape, values));
    }

    std::size_t index(EffectParameter key) const {
        for (std::size_t i = 0; i < descriptors.size(); ++i) {
            if (descriptors[i].parameter == key) return i;
        }
        ADD_FAILURE() << "no such control";
        return 0;
    }
    double& operator[](EffectParameter key) { return values[index(key)]; }

    StereoFrame step(float left, float right, double tempo = 120.0) {
        Ops::update(*state, values);
        return Ops::process(*state, {left, right}, tempo);
    }
    bool at_rest() const { return Ops::at_rest(*state, {}); }
    void reset() { Ops::reset(*state); }
};

using StereoDelay = Studio<StudioKind::StereoDelay>;
using PatternDelay = Studio<StudioKind::PatternDelay>;
using Room = Studio<StudioKind::Room>;
using AcousticRoom = Studio<StudioKind::AcousticRoom>;

// A reproducible noise sample in -0.5..0.5.
inline float noise(std::uint32_t& seed) {
    seed = seed * 1664525u + 1013904223u;
    return static_cast<float>(seed >> 8) / 16777216.0f - 0.5f;
}

}  // namespace orrin::fx::testing
