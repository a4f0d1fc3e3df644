// Shared fixtures of the phase integrator tests: a control channel set over
// owned storage, and a harmonic source record built from a coefficient list
// as the reconstruction tables would build it.
#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

#include "orrin/dsp/periodic/harmonic/table.hpp"
#include "orrin/synth/phase_reconstruction/channels.hpp"
#include "orrin/synth/phase_reconstruction/taylor/batch.hpp"

namespace orrin::synth {

// A channel set over owned storage: four full tables.
struct Channels {
    std::array<ChannelCoefficients, 4> coefficients{};
    std::array<FullChannelTable, 4> tables{};
    WholeCellRows whole_cell;
    ControlChannels set;

    Channels(const std::array<std::vector<double>, 4>& c, std::uint8_t kernel_mode) {
        for (std::size_t ch = 0; ch < 4; ++ch) {
            coefficients[ch].fill(dsp::RoundedInterval::zero());
            for (std::size_t k = 0; k < c[ch].size(); ++k) coefficients[ch][k] = {c[ch][k], c[ch][k]};
            const std::uint64_t degree = c[ch].empty() ? 0 : c[ch].size() - 1;
            set.views[ch] = ChannelView(coefficients[ch].data(), tables[ch], TableShape::Full, degree);
        }
        set.identity = 7;
        set.whole_cell = &whole_cell;
        set.kernel_mode = kernel_mode;
    }
};

// A source built from a coefficient list (entry i: harmonic i + 1).
struct Source {
    std::vector<dsp::HarmonicCoefficient> coefficients;
    dsp::HarmonicTable table;
    HarmonicSource record;

    explicit Source(std::vector<dsp::HarmonicCoefficient> c, std::uint8_t zero = 0)
        : coefficients(std::move(c)),
          table(*dsp::HarmonicTable::build(coefficients.size(), coefficients.size() * 384, std::nullopt)) {
        constexpr long double kTwoPi = 6.283185307179586476925286766559005768L;
        record.coefficients = coefficients;
        record.factors = &table;
        record.phase_scale = table.two_pi();
        record.zero = zero;
        // Bounds 2 (|re| + |im|) w^m / m! summed over the harmonics.
        for (std::size_t j = 0; j < coefficients.size(); ++j) {
            long double m = 2.0L * (std::fabs(coefficients[j].re) + std::fabs(coefficients[j].im));
            for (std::size_t v = 0; v < kTaylorOrders; ++v) {
                record.bounds[v] += static_cast<double>(m) * (1 + 1e-12);
                m *= kTwoPi * static_cast<long double>(j + 1) / static_cast<long double>(v + 1);
            }
        }
    }
};

}  // namespace orrin::synth
