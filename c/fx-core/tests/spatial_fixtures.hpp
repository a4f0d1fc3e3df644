// A studio processor driven directly through its operations: its planned
// shape at a rate, its default controls with chosen overrides, one update per
// frame, frames in and out.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <utility>
#include <vector>

#include "graph_fixtures.hpp"
#include "orrin/fx/graph/descriptor.hpp"
#include "orrin/fx/graph/storage.hpp"
#include "spatial/delay_room_ops.hpp"
#include "spatial/modulated_kinds.hpp"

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
    // Sets a control at once (no glide) and hands the values over.
    void set(EffectParameter key, double value) {
        values[index(key)] = value;
        Ops::update(*state, values);
    }

    StereoFrame step(float left, float right, double tempo = 120.0) {
        Ops::update(*state, values);
        return Ops::process(*state, {left, right}, tempo);
    }
    StereoFrame operator()(float left, float right, double tempo = 120.0) { return step(left, right, tempo); }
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

// The mean spacing in frames of the upward crossings of the mean of `x`.
inline double modulation_period(const std::vector<double>& x) {
    double mean = 0.0;
    for (const double v : x) mean += v;
    mean /= static_cast<double>(x.size());
    std::vector<double> crossings;
    for (std::size_t i = 1; i < x.size(); ++i) {
        if (x[i - 1] < mean && x[i] >= mean) {
            crossings.push_back(static_cast<double>(i - 1) + (mean - x[i - 1]) / (x[i] - x[i - 1]));
        }
    }
    if (crossings.size() < 2) return 0.0;
    return (crossings.back() - crossings.front()) / static_cast<double>(crossings.size() - 1);
}

}  // namespace orrin::fx::testing
