// A steady wavetable tone for the affine stage: three frames of 256 samples
// (a sine, three harmonics with phases, a constant) built into a complete
// reconstruction bound to a rate (48 kHz unless given), and the trajectory of a phase that advances
// linearly while every other control holds. Shared by the tests and the
// benchmarks; no test framework here.
#pragma once

#include <cmath>
#include <cstdint>
#include <numbers>
#include <optional>
#include <vector>

#include "orrin/base/assert.hpp"
#include "orrin/synth/phase_reconstruction/integration/integrator.hpp"
#include "orrin/synth/phase_reconstruction/panel/context.hpp"
#include "orrin/synth/wavetable/reconstruction/mixture/plan.hpp"

namespace orrin::synth {

struct AffineFixture {
    std::optional<MixtureGeometry> geometry;
    MixtureSourceTables tables;

    explicit AffineFixture(double rate = 48000.0) {
        WavetableSpec spec{5, {std::vector<float>(256), std::vector<float>(256), std::vector<float>(256, 0.75f)}};
        for (std::size_t i = 0; i < 256; ++i) {
            const double p = 2.0 * std::numbers::pi * static_cast<double>(i) / 256.0;
            spec.frames[0][i] = static_cast<float>(0.5 * std::sin(p));
            spec.frames[1][i] =
                static_cast<float>(0.6 * std::cos(p) - 0.3 * std::sin(2.0 * p + 0.4) + 0.2 * std::cos(3.0 * p));
        }
        const auto plan = ReconstructionStorage::plan(spec);
        check(plan.has_value(), "fixture wavetable plans");
        auto t = build_reconstruction_tables(ReconstructionStorage::build(*plan, std::nullopt));
        check(t.has_value(), "fixture tables build");
        auto binding = bind_template_rate(MixtureTemplateHandle(std::nullopt, std::move(*t)), rate);
        check(binding.has_value(), "fixture rate binds");
        auto g = bind_rate_geometry(std::move(*binding), std::nullopt);
        check(g.has_value(), "fixture geometry binds");
        geometry.emplace(std::move(*g));
        tables = source_tables(*geometry);
    }
    AffineFixture(const AffineFixture&) = delete;

    MixtureContext context(const PhaseMixtureSettings& settings) const { return {&*geometry, tables, settings}; }

    // A steady tone: `increment` cycles per block from `phase` at knot 9, the
    // other controls constant. 440 Hz selects the richest level alone.
    static PhaseTrajectory steady(double increment, double phase = 0.3, double amplitude = 0.8, double position = 0.25,
                                  double frequency = 440.0, double offset = 0.0) {
        PhaseTrajectory t;
        t.linear = 1;
        t.increment = increment;
        for (std::size_t k = 0; k < kTrajectoryKnots; ++k) {
            const double steps = static_cast<double>(k) - static_cast<double>(kBlockStartKnot);
            t.knots[k] = {phase + steps * increment, offset, amplitude, position, frequency};
        }
        return t;
    }
};

}  // namespace orrin::synth
