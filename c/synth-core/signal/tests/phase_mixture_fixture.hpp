// A moving wavetable read for the panel route: one bank of two frames at
// 48 kHz with the harmonic records and reader views of its first two levels,
// and control channels prepared from a modulated trajectory. Shared by the
// tests and the benchmarks; no test framework here.
#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "orrin/base/assert.hpp"
#include "orrin/synth/phase_reconstruction/panel/context.hpp"
#include "orrin/synth/phase_reconstruction/trajectory/polynomial.hpp"
#include "orrin/synth/wavetable/reconstruction/reads/enclosure.hpp"
#include "orrin/synth/wavetable/reconstruction/storage/plan.hpp"
#include "phase_fixtures.hpp"

namespace orrin::synth {

// A source's waveform sum(2 Re(c_h e^(2 pi i h x))).
// Harmonic h's rotation is the first one's h-th power (long double keeps the
// recurrence's rounding far below the enclosures under test).
inline long double waveform(const std::vector<dsp::HarmonicCoefficient>& c, long double x) {
    const long double two_pi = 6.283185307179586476925286766559005768L;
    const long double a = two_pi * (x - std::floor(x));
    const long double c1 = std::cos(a), s1 = std::sin(a);
    long double ch = c1, sh = s1;
    long double v = 0;
    for (std::size_t h = 0; h < c.size(); ++h) {
        v += 2 * (c[h].re * ch - c[h].im * sh);
        const long double next = ch * c1 - sh * s1;
        sh = sh * c1 + ch * s1;
        ch = next;
    }
    return v;
}

// One bank of two frames (harmonics 1..3) read across its first two levels
// (harmonics up to 127 and 63) at 48 kHz, with the harmonic records and reader views the panel reads,
// and control channels prepared from a modulated trajectory whose frequency
// sits inside level 0's crossfade.
struct PartitionFixture {
    static constexpr long double kTwoPi = 6.283185307179586476925286766559005768L;
    static constexpr std::size_t kSamples = 256;
    WavetableSpec spec;
    std::optional<MixtureGeometry> geometry;
    std::vector<std::unique_ptr<Source>> sources;  // level outer
    std::vector<HarmonicSource> records;
    std::vector<ReaderView> views;
    PhaseTrajectory trajectory;
    ChannelPolynomials polynomials;
    std::array<FullChannelTable, 4> tables{};
    WholeCellRows whole_cell;
    ControlChannels channels;
    double start = 0.0, width = 0.0;
    double amplitude_ = 0.5, speed_ = 0.0;

    // `speed`: cycles per block on top of the frequency's own advance.
    explicit PartitionFixture(std::uint8_t kernel_mode = 0, double amplitude = 0.5, double speed = 0.0) {
        spec.id = 9;
        for (std::size_t f = 0; f < 2; ++f) {
            std::vector<float> x(kSamples);
            for (std::size_t j = 0; j < kSamples; ++j) {
                const double w = 2.0 * 3.141592653589793 * static_cast<double>(j) / kSamples;
                x[j] = f == 0 ? static_cast<float>(std::sin(w) + 0.3 * std::cos(2 * w) + 0.1 * std::sin(3 * w))
                              : static_cast<float>(0.5 * std::cos(w) - 0.4 * std::sin(2 * w) + 0.2 * std::cos(3 * w));
            }
            spec.frames.push_back(std::move(x));
        }
        const auto plan = ReconstructionStorage::plan(spec);
        check(plan.has_value(), "fixture wavetable plans");
        const ReconstructionStorageHandle storage = ReconstructionStorage::build(*plan, std::nullopt);
        MixtureTemplate t;
        for (const StorageLevelPlan& level : plan->levels) t.highest_harmonics.push_back(level.highest_harmonic);
        t.crossfade_error_factors.assign(t.highest_harmonics.size(), 0.5);
        t.frame_count = 2;
        t.amplitude_scale = 4.0;
        t.slope_bound = 40.0;
        t.frame_interpolation_factor = 1.0;
        t.base_error = 1e-12;
        t.reader_error = 1e-9;
        attach_template_frames(t, storage);
        auto binding = bind_template_rate(MixtureTemplateHandle(std::nullopt, std::move(t)), 48000.0);
        check(binding.has_value(), "fixture rate binds");
        auto g = bind_rate_geometry(std::move(*binding), std::nullopt);
        check(g.has_value(), "fixture geometry binds");
        geometry.emplace(std::move(*g));
        start = geometry->levels()[0].crossfade_start;
        width = geometry->levels()[0].crossfade_width;

        // Harmonic records from the frames' spectra, views from the level tables.
        for (std::size_t level = 0; level < 2; ++level) {
            const std::size_t top = storage->levels()[level].highest_harmonic;
            for (std::size_t f = 0; f < 2; ++f) {
                // Every harmonic the level keeps: the float samples carry rounding
                // noise above harmonic 3, and the tables keep it too.
                std::vector<dsp::HarmonicCoefficient> c(top);
                for (std::size_t h = 1; h <= top; ++h) {
                    long double re = 0, im = 0;
                    for (std::size_t j = 0; j < kSamples; ++j) {
                        const long double a = kTwoPi * static_cast<long double>((h * j) % kSamples) / kSamples;
                        re += spec.frames[f][j] * std::cos(a) / kSamples;
                        im -= spec.frames[f][j] * std::sin(a) / kSamples;
                    }
                    c[h - 1] = {static_cast<double>(re), static_cast<double>(im)};
                }
                sources.push_back(std::make_unique<Source>(std::move(c)));
                records.push_back(sources.back()->record);
                views.push_back(ReaderView{storage->levels()[level].tables[f].pieces()});
            }
        }

        amplitude_ = amplitude;
        speed_ = speed;
        trajectory = trajectory_at(0);
        const auto prepared = prepare_trajectory(trajectory);
        check(prepared.has_value(), "fixture trajectory prepares");
        const auto p = prepare_channels(*prepared);
        check(p.has_value(), "fixture channels prepare");
        polynomials = *p;
        for (std::size_t c = 0; c < 4; ++c) {
            channels.views[c] = ChannelView(polynomials.channels[c].coefficients(), tables[c], TableShape::Full,
                                            polynomials.channels[c].degree);
        }
        channels.errors = polynomials.errors;
        channels.identity = 21;
        channels.whole_cell = &whole_cell;
        channels.kernel_mode = kernel_mode;
    }
    PartitionFixture(const PartitionFixture&) = delete;

    // The trajectory of output sample n: frequency inside level 0's crossfade,
    // the phase advancing with it (plus `speed` cycles per sample).
    PhaseTrajectory trajectory_at(std::size_t n) const {
        const double f0 = start + 0.5 * width;
        PhaseTrajectory t;
        double phase = 0.2;
        for (std::size_t k = 0; k < n + kTrajectoryKnots; ++k) {
            const double s = std::sin(0.11 * static_cast<double>(k) + 0.3);
            const double frequency = f0 * (1.0 + 0.03 * s);
            phase += frequency / 48000.0 + speed_ * (1.0 + 0.1 * s);
            if (k >= n) t.knots[k - n] = {phase, 0.2 * s, amplitude_ * (1.0 + 0.4 * s), 0.5 + 0.3 * s, frequency};
        }
        return t;
    }

    MixtureControls controls(const PhaseMixtureSettings& settings) const {
        return {&*geometry, &channels, settings, MixtureSourceTables{2, 2, records, views, {}}};
    }

    // The Lagrange interpolant of component c at block position p.
    long double knot_interpolant(std::size_t c, long double p) const {
        long double sum = 0;
        for (std::size_t i = 0; i < kTrajectoryKnots; ++i) {
            long double l = 1;
            for (std::size_t j = 0; j < kTrajectoryKnots; ++j) {
                if (j != i) l *= (p - (static_cast<long double>(j) - 9)) / (static_cast<long double>(i) - j);
            }
            sum += trajectory.knots[i].component(c) * l;
        }
        return sum;
    }

    // The mixture read along the trajectory at block position p.
    long double integrand(long double p) const {
        const long double x = knot_interpolant(0, p) + knot_interpolant(1, p) / kTwoPi;
        const long double a = knot_interpolant(2, p);
        const long double position = knot_interpolant(3, p);
        const long double up = (std::fabs(knot_interpolant(4, p)) - start) / width;
        long double v = 0;
        for (std::size_t level = 0; level < 2; ++level) {
            for (std::size_t f = 0; f < 2; ++f) {
                const long double wl = level == 0 ? 1 - up : up;
                const long double wf = f == 0 ? 1 - position : position;
                v += wl * wf * waveform(sources[level * 2 + f]->coefficients, x);
            }
        }
        return a * v;
    }
};

}  // namespace orrin::synth
