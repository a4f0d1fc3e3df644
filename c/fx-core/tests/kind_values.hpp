// A kind's control values at a rate, set by key, and sine helpers for the
// processor tests that drive one state record directly.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <numbers>
#include <utility>
#include <vector>

#include "orrin/fx/graph/descriptor.hpp"
#include "orrin/fx/graph/plan.hpp"

namespace orrin::fx::testing {

using C = EffectKindCode;

struct KindValues {
    std::vector<EffectParameterDescriptor> descriptors;
    std::vector<double> values;

    // The defaults of `code` at `rate`, then each (key, value) clamped into its range.
    KindValues(EffectKindCode code, float rate, std::initializer_list<std::pair<EffectParameter, double>> set = {}) {
        auto d = effect_parameter_descriptors_at_rate(EffectKind::plain(code), rate);
        EXPECT_TRUE(d);
        descriptors = *d;
        for (const EffectParameterDescriptor& e : descriptors) values.push_back(e.default_value);
        for (const auto& [key, value] : set) this->set(key, value);
    }
    KindValues& set(EffectParameter key, double value) {
        for (std::size_t i = 0; i < descriptors.size(); ++i) {
            if (descriptors[i].parameter == key) {
                values[i] = std::clamp(value, descriptors[i].minimum, descriptors[i].maximum);
                return *this;
            }
        }
        ADD_FAILURE() << "no such key";
        return *this;
    }
};

// The n-th sample of a sine of `hz` at `rate`.
inline float sine_at(double hz, double rate, std::size_t n, double amplitude = 0.5) {
    return static_cast<float>(amplitude * std::sin(2.0 * std::numbers::pi * hz * static_cast<double>(n) / rate));
}

// Upward zero crossings of `x` as fractional sample positions.
inline std::vector<double> upward_crossings(const std::vector<float>& x) {
    std::vector<double> out;
    for (std::size_t i = 1; i < x.size(); ++i) {
        if (x[i - 1] < 0.0f && x[i] >= 0.0f) {
            out.push_back(static_cast<double>(i - 1) + x[i - 1] / (x[i - 1] - x[i]));
        }
    }
    return out;
}

// The mean frequency of `x` from its first to last upward crossing.
inline double crossing_frequency(const std::vector<float>& x, double rate) {
    const std::vector<double> c = upward_crossings(x);
    if (c.size() < 2) return 0.0;
    return static_cast<double>(c.size() - 1) * rate / (c.back() - c.front());
}

}  // namespace orrin::fx::testing
