// One studio processor of the modulation kinds driven directly: its planned
// shape and values at a rate, controls set without smoothing, frames in and out.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <utility>
#include <vector>

#include "graph_fixtures.hpp"
#include "orrin/fx/graph/descriptor.hpp"
#include "orrin/fx/graph/storage.hpp"
#include "spatial/modulated_kinds.hpp"

namespace orrin::fx::testing {

template <StudioKind K>
struct Driven {
    using Ops = detail::StudioOps<K>;
    using State = typename Ops::State;

    EffectKind kind;
    float rate;
    std::vector<EffectParameterDescriptor> descriptors;
    std::vector<double> values;
    std::unique_ptr<State> state;

    Driven(EffectKindCode code, float sample_rate, std::initializer_list<std::pair<P, double>> settings = {})
        : kind(EffectKind::plain(code)), rate(sample_rate) {
        descriptors = *effect_parameter_descriptors_at_rate(kind, rate);
        for (const EffectParameterDescriptor& d : descriptors) values.push_back(d.default_value);
        for (const auto& [key, value] : settings) values[index(key)] = value;
        const auto shape = effect_storage_layout(kind, rate);
        EXPECT_TRUE(shape);
        state.reset(Ops::construct(*shape, values));
    }

    std::size_t index(P key) const {
        for (std::size_t i = 0; i < descriptors.size(); ++i) {
            if (descriptors[i].parameter == key) return i;
        }
        ADD_FAILURE() << "no such control";
        return 0;
    }
    // Sets a control at once (no glide) and hands the values over.
    void set(P key, double value) {
        values[index(key)] = value;
        Ops::update(*state, values);
    }
    StereoFrame operator()(float left, float right, double tempo = 120.0) {
        Ops::update(*state, values);
        return Ops::process(*state, StereoFrame{left, right}, tempo);
    }
    bool at_rest() const { return Ops::at_rest(*state, {}); }
    void reset() { Ops::reset(*state); }
};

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
