#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <complex>
#include <cstdint>
#include <deque>
#include <limits>
#include <random>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "multiband/crossover_kernels.hpp"
#include "multiband/drive_kernels.hpp"
#include "orrin/fft/prepared/fft.hpp"
#include "orrin/fx/distortion/saturation.hpp"
#include "orrin/fx/graph/descriptor.hpp"
#include "orrin/fx/multiband/drive.hpp"
#include "orrin/fx/multiband/multiband.hpp"
#include "orrin/testing/allocation_guard.hpp"
#include "orrin/testing/render_digest.hpp"
#include "runtime_fixtures.hpp"

namespace orrin::fx {
namespace {

using namespace testing;

constexpr float kRate = 48000.0f;
constexpr std::size_t kSize = 1 << 16;

std::vector<double> defaults(EffectKindCode code) {
    std::vector<double> v;
    for (const auto& d : effect_parameter_descriptors(EffectKind::plain(code))) v.push_back(d.default_value);
    return v;
}

std::vector<StereoFrame> band_noise(std::size_t n, float scale, unsigned seed = 9) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> u(-scale, scale);
    std::vector<StereoFrame> out(n);
    for (StereoFrame& f : out) f = {u(rng), u(rng)};
    return out;
}

// The spectrum of a response of kSize samples.
std::vector<std::complex<double>> spectrum(std::vector<double> re) {
    std::vector<double> im(kSize, 0.0);
    fft::PreparedFft<double>(kSize).forward(re, im);
    std::vector<std::complex<double>> out(kSize / 2 + 1);
    for (std::size_t k = 0; k < out.size(); ++k) out[k] = {re[k], im[k]};
    return out;
}

// For random valid pairs the three bands of an impulse sum to a flat
// magnitude, and each band's magnitude is the share crossover_band_weights
// gives (so each split is -6 dB at its frequency).
TEST(Crossover, BandsSumFlatAndSplitAtTheirFrequencies) {
    std::mt19937 rng(21);
    std::uniform_real_distribution<double> log_f(std::log(30.0), std::log(20000.0));
    for (int trial = 0; trial < 12; ++trial) {
        const FrequencyPair pair = filter_frequency_clamp(kRate, std::exp(log_f(rng)), std::exp(log_f(rng)));
        Crossover c = crossover_new(pair, kRate);
        std::vector<double> low(kSize), mid(kSize), high(kSize), sum(kSize);
        for (std::size_t n = 0; n < kSize; ++n) {
            const Bands b = crossover_split(c, n == 0 ? 1.0 : 0.0);
            low[n] = b.low;
            mid[n] = b.mid;
            high[n] = b.high;
            sum[n] = b.low + b.mid + b.high;
        }
        const auto s = spectrum(sum);
        const auto l = spectrum(low);
        const auto m = spectrum(mid);
        const auto h = spectrum(high);
        for (std::size_t k = 1; k < s.size(); k += 37) {
            ASSERT_NEAR(std::abs(s[k]), 1.0, 1e-6) << pair.low << " " << pair.high << " bin " << k;
            const BandWeights w = crossover_band_weights(kRate, pair, k * double(kRate) / kSize);
            ASSERT_NEAR(std::abs(l[k]), w.low, 1e-6) << k;
            ASSERT_NEAR(std::abs(m[k]), w.mid, 1e-6) << k;
            ASSERT_NEAR(std::abs(h[k]), w.high, 1e-6) << k;
        }
        crossover_split(c, 0.5);
        EXPECT_FALSE(crossover_at_rest(c));
        crossover_reset(c);
        EXPECT_TRUE(crossover_at_rest(c));
    }
}

// The sum of a fresh crossover pair's bands, the reference of the transparent settings.
struct CrossoverSum {
    std::array<Crossover, 2> c;
    CrossoverSum(FrequencyPair pair) : c{crossover_new(pair, kRate), crossover_new(pair, kRate)} {}
    std::array<double, 2> operator()(StereoFrame f) {
        const Bands l = crossover_split(c[0], f.left);
        const Bands r = crossover_split(c[1], f.right);
        return {0.0 + l.low + l.mid + l.high, 0.0 + r.low + r.mid + r.high};
    }
};

// The stereo crossover gives each channel its own crossover's bits: band_noise
// on one channel while the other decays, then both tails through the
// subnormal flush to exact rest, and a retune on the way.
TEST(Crossover, StereoLanesGiveEachChannelItsOwnBits) {
    const FrequencyPair pair{240.0, 2500.0};
    StereoCrossover both = stereo_crossover_new(pair, kRate);
    std::array<Crossover, 2> alone = {crossover_new(pair, kRate), crossover_new(pair, kRate)};
    const std::vector<StereoFrame> loud = band_noise(4000, 2.0f);
    const auto step = [&](double left, double right) {
        const StereoBands b = crossover_split(both, left, right);
        const std::array<Bands, 2> want = {crossover_split(alone[0], left), crossover_split(alone[1], right)};
        for (std::size_t c = 0; c < 2; ++c) {
            const Bands& got = c == 0 ? b.left : b.right;
            ASSERT_EQ(got.low, want[c].low) << c;
            ASSERT_EQ(got.mid, want[c].mid) << c;
            ASSERT_EQ(got.high, want[c].high) << c;
        }
    };
    for (std::size_t n = 0; n < loud.size(); ++n) step(loud[n].left, n < 2000 ? loud[n].right : 0.0);
    crossover_set_frequencies(both, FrequencyPair{400.0, 5000.0});
    for (Crossover& c : alone) crossover_set_frequencies(c, FrequencyPair{400.0, 5000.0});
    step(-1e-310, 1e-310);
    EXPECT_FALSE(crossover_at_rest(both));
    for (std::size_t n = 0; n < 60000 && !crossover_at_rest(alone[0]); ++n) step(0.0, 0.0);
    EXPECT_TRUE(crossover_at_rest(alone[0]) && crossover_at_rest(alone[1]));
    EXPECT_TRUE(crossover_at_rest(both));
}

// A run gives the frame steps' bands and leaves their integrators, in runs of
// several lengths (some shorter than its stages) over loud noise, a
// non-finite frame and a flushed tail, through the chosen tier and every
// tier this processor has.
TEST(Crossover, RunsGiveTheFrameSplitsBits) {
    const FrequencyPair pair{240.0, 2500.0};
    std::vector<WideFrame> in;
    for (const StereoFrame f : band_noise(3000, 2.0f, 3)) in.push_back({f.left, f.right});
    in[1200] = {std::numeric_limits<double>::infinity(), 1e-41};
    // Beyond binary32: the run rounds as a frame step's caller does.
    in[1500] = {1e-50, 0.1};
    for (std::size_t n = 2000; n < in.size(); ++n) in[n] = {n == 2000 ? 1e-38 : 0.0, 0.0};
    const auto bits = [](double v) { return std::bit_cast<std::uint64_t>(v); };
    std::vector<CrossoverRunKernel> kernels = {
        [](StereoCrossover& c, const WideFrame* frames, StereoBands* out, std::size_t n) noexcept {
            crossover_split_run(c, std::span(frames, n), std::span(out, n));
        }};
    for (std::size_t tier = 0; tier < kCpuTierCount; ++tier) {
        const CrossoverKernels& k = crossover_kernel_tiers().of(static_cast<CpuTier>(tier));
        if (static_cast<std::size_t>(k.tier) <= static_cast<std::size_t>(cpu_tier())) kernels.push_back(k.run);
    }
    for (std::size_t kernel = 0; kernel < kernels.size(); ++kernel) {
        for (const std::size_t length : {1u, 2u, 3u, 5u, 64u, 1000u}) {
            SCOPED_TRACE(kernel);
            StereoCrossover frames = stereo_crossover_new(pair, kRate);
            StereoCrossover runs = stereo_crossover_new(pair, kRate);
            std::vector<StereoBands> got(in.size());
            for (std::size_t t = 0; t < in.size(); t += length) {
                const std::size_t n = std::min(length, in.size() - t);
                kernels[kernel](runs, in.data() + t, got.data() + t, n);
            }
            for (std::size_t n = 0; n < in.size(); ++n) {
                const StereoBands want =
                    crossover_split(frames, static_cast<float>(in[n].left), static_cast<float>(in[n].right));
                for (const auto& [g, w] : {std::pair{got[n].left, want.left}, std::pair{got[n].right, want.right}}) {
                    ASSERT_EQ(bits(g.low), bits(w.low)) << length << " frame " << n;
                    ASSERT_EQ(bits(g.mid), bits(w.mid)) << length << " frame " << n;
                    ASSERT_EQ(bits(g.high), bits(w.high)) << length << " frame " << n;
                }
            }
            for (std::size_t i = 0; i < 5; ++i) {
                for (std::size_t c = 0; c < 2; ++c) {
                    EXPECT_EQ(bits(runs.ic1[i][c]), bits(frames.ic1[i][c])) << length;
                    EXPECT_EQ(bits(runs.ic2[i][c]), bits(frames.ic2[i][c])) << length;
                }
            }
        }
    }
}
enum MultibandSlot : std::size_t { kMbMix = 2, kMbListen = 4, kMbLowThreshold = 5, kMbLowRange = 10 };

// Every range 0 and makeup 0 (ratio 1, floor 1), or mix 0 with heavy
// compression: the output is the crossover sum, bit for bit.
TEST(Multiband, TransparentSettingsGiveTheCrossoverSum) {
    const std::vector<StereoFrame> in = band_noise(3000, 1.0f);
    for (const bool mix_zero : {false, true}) {
        std::vector<double> v = defaults(EffectKindCode::MultibandCompressor);
        for (std::size_t b = 0; b < 3; ++b) {
            v[kMbLowThreshold + 9 * b] = -60.0;
            v[kMbLowRange + 9 * b] = mix_zero ? 36.0 : 0.0;
            v[kMbLowRange + 1 + 9 * b] = 0.0;  // makeup
        }
        if (mix_zero) v[kMbMix] = 0.0;
        Multiband m = multiband_new(v, kRate);
        CrossoverSum reference(m.crossover);
        for (const StereoFrame f : in) {
            const StereoFrame out = multiband_process(m, f);
            const std::array<double, 2> sum = reference(f);
            ASSERT_EQ(out.left, static_cast<float>(sum[0])) << mix_zero;
            ASSERT_EQ(out.right, static_cast<float>(sum[1])) << mix_zero;
        }
    }
}

// Solo 2 glides toward the mid band alone; the ramps never snap, so after
// 25 time constants the others are below 1e-10 of their level.
TEST(Multiband, SoloGlidesToOneBand) {
    std::vector<double> v = defaults(EffectKindCode::MultibandCompressor);
    v[kMbMix] = 0.0;
    Multiband m = multiband_new(v, kRate);
    Crossover mid_only = crossover_new(m.crossover, kRate);
    v[kMbListen] = 2.0;
    multiband_update(m, v);
    EXPECT_EQ(m.solo, 2u);
    const std::vector<StereoFrame> in = band_noise(6000, 0.5f);
    for (std::size_t n = 0; n < in.size(); ++n) {
        const StereoFrame out = multiband_process(m, in[n]);
        const double mid = crossover_split(mid_only, in[n].left).mid;
        if (n == 191) {
            EXPECT_NEAR(m.solo_ramps[0].value, std::exp(-1.0), 1e-3);
        }
        if (n >= 4800) {
            ASSERT_NEAR(out.left, mid, 1e-6) << n;
        }
    }
    // Reset lands the glides and clears the crossovers: the rest rule.
    v[kMbListen] = 0.0;
    multiband_update(m, v);
    EXPECT_FALSE(multiband_at_rest(m));
    multiband_reset(m);
    EXPECT_TRUE(multiband_at_rest(m));
    EXPECT_EQ(m.solo_ramps[0].value, 1.0);
}

// The crossover controls go through the pair clamp before any section is tuned.
TEST(Multiband, CrossedCrossoverControlsAreClampedFirst) {
    for (const EffectKindCode code : {EffectKindCode::MultibandCompressor, EffectKindCode::HarmonicDrive}) {
        std::vector<double> v = defaults(code);
        v[0] = 5000.0;
        v[1] = 4000.0;
        const FrequencyPair expected{4000.0 / 1.122462048309373, 4000.0};
        if (code == EffectKindCode::MultibandCompressor) {
            Multiband m = multiband_new(v, kRate);
            EXPECT_EQ(m.crossover, expected);
            EXPECT_DOUBLE_EQ(m.crossovers.sections[0].cutoff, expected.low);
            v[1] = 6000.0;
            multiband_update(m, v);
            EXPECT_EQ(m.crossover, (FrequencyPair{5000.0, 6000.0}));
            EXPECT_DOUBLE_EQ(m.crossovers.sections[4].cutoff, 6000.0);
        } else {
            HarmonicDrive d = harmonic_drive_new(v, kRate);
            EXPECT_EQ(d.crossover, expected);
            EXPECT_DOUBLE_EQ(d.crossovers.sections[2].cutoff, expected.high);
        }
    }
}

// What a band core's steps leave behind, bit for bit.
std::vector<std::uint64_t> band_core_bits(const Multiband& m) {
    std::vector<std::uint64_t> out;
    for (const MultibandBand& band : m.bands) {
        const CompressorCore& c = band.core;
        out.push_back(std::bit_cast<std::uint64_t>(c.sidechain.mean_square_left));
        out.push_back(std::bit_cast<std::uint64_t>(c.sidechain.mean_square_right));
        out.push_back(c.started ? 1 : 0);
        for (const DynamicsSettings& d : c.detectors) {
            out.push_back(std::bit_cast<std::uint32_t>(d.gain_db));
            out.push_back(std::bit_cast<std::uint32_t>(d.program_state));
            out.push_back(d.hold_counter);
        }
    }
    return out;
}

// Runs of held controls give the frame steps' bits and the cores' state,
// with the cores in lanes (steady sidechains) or each through its own run
// form (a loose link): soft and hard knees, reduction caps, peak and RMS
// detectors side by side; bursts, a silence long enough to clear the mean
// squares, inputs beyond binary32 and one that is not finite.
TEST(Multiband, RunsGiveTheFrameBits) {
    enum BandSlot : std::size_t { kThreshold, kRatio, kAttack, kRelease, kKnee, kRange, kMakeup, kBlend, kDetector };
    const auto slot = [](std::size_t band, BandSlot s) { return kMbLowThreshold + 9 * band + s; };
    struct Setting {
        std::size_t band;
        BandSlot slot;
        double value;
    };
    struct Case {
        const char* what;
        std::vector<Setting> settings;
        double link;
        double listen = 0.0;  // the band soloed from frame 3000 on, gliding there
    };
    const std::vector<Case> cases = {
        {"defaults", {}, 1.0},
        {"knees, caps and detectors",
         {{0, kKnee, 0.0},
          {0, kThreshold, -40.0},
          {0, kAttack, 0.1},
          {1, kRange, 3.0},
          {1, kRatio, 20.0},
          {1, kBlend, 1.0},
          {2, kBlend, 0.4},
          {2, kKnee, 24.0},
          {2, kMakeup, 6.0},
          {2, kDetector, 1.0}},
         1.0},
        {"a band without a cap", {{1, kRange, 0.0}, {0, kBlend, 0.7}}, 1.0},
        {"a loose link", {{0, kBlend, 0.5}}, 0.4},
        {"a solo glide", {{1, kBlend, 0.5}}, 1.0, 2.0},
    };
    std::vector<StereoFrame> in = band_noise(7000, 0.9f, 4);
    for (std::size_t i = 0; i < in.size(); ++i) {
        if ((i / 400) % 3 == 1) in[i] = {in[i].left * 0.01f, in[i].right * 0.03f};
        if (i >= 2000 && i < 5000) in[i] = {};
    }
    std::vector<WideFrame> wide(in.size());
    for (std::size_t i = 0; i < in.size(); ++i) wide[i] = {in[i].left, in[i].right};
    // Beyond binary32 in the run (infinite once rounded, as the frame's input):
    // the bands are not finite from there on.
    wide[6000] = {1e300, -1e300};
    in[6000] = {std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity()};
    const auto bits = [](float x) { return std::bit_cast<std::uint32_t>(x); };
    for (const Case& c : cases) {
        std::vector<double> v = defaults(EffectKindCode::MultibandCompressor);
        for (const Setting& s : c.settings) v[slot(s.band, s.slot)] = s.value;
        v[3] = c.link;
        for (const std::size_t run : {1, 5, 64, 300, 1000}) {
            const std::string label = std::string(c.what) + ", runs of " + std::to_string(run);
            Multiband frames = multiband_new(v, kRate);
            Multiband runs = multiband_new(v, kRate);
            std::vector<StereoFrame> out(in.size());
            bool soloed = c.listen == 0.0;
            for (std::size_t t = 0; t < in.size(); t += run) {
                const std::size_t n = std::min(run, in.size() - t);
                if (!soloed && t >= 3000) {
                    std::vector<double> w = v;
                    w[kMbListen] = c.listen;
                    multiband_update(frames, w);
                    multiband_update(runs, w);
                    soloed = true;
                }
                multiband_process_run(runs, std::span(wide).subspan(t, n), std::span(out).subspan(t, n));
                for (std::size_t i = t; i < t + n; ++i) {
                    const StereoFrame want = multiband_process(frames, in[i]);
                    ASSERT_EQ(bits(out[i].left), bits(want.left)) << label << ", frame " << i;
                    ASSERT_EQ(bits(out[i].right), bits(want.right)) << label << ", frame " << i;
                }
                ASSERT_EQ(band_core_bits(runs), band_core_bits(frames)) << label << ", after frame " << t + n;
            }
        }
    }
}

enum DriveSlot : std::size_t { kDrMix = 2, kDrGain = 3, kDrCompensation = 4, kDrMonitor = 5, kDrBand = 6 };
enum DriveBandSlot : std::size_t { kDrive, kCurve, kDriveMix, kLevel, kProtect };

std::size_t band_slot(std::size_t band, DriveBandSlot slot) { return kDrBand + 5 * band + slot; }

// Drive mix 0 and level 0 dB in every band: the output is the crossover sum
// 42 frames late times the output gain, bit for bit.
TEST(HarmonicDrive, NeutralBandsGiveTheDelayedCrossoverSum) {
    std::vector<double> v = defaults(EffectKindCode::HarmonicDrive);
    v[kDrGain] = -5.0;
    for (std::size_t b = 0; b < 3; ++b) {
        v[band_slot(b, kDriveMix)] = 0.0;
        v[band_slot(b, kLevel)] = 0.0;
        v[band_slot(b, kDrive)] = 30.0;
    }
    HarmonicDrive d = harmonic_drive_new(v, kRate);
    std::array<Crossover, 2> reference = {crossover_new(d.crossover, kRate), crossover_new(d.crossover, kRate)};
    std::deque<StereoFrame> late(42, StereoFrame{});
    const float gain = static_cast<float>(std::pow(10.0, -5.0 / 20.0));
    for (const StereoFrame f : band_noise(2000, 1.0f)) {
        const Bands l = crossover_split(reference[0], f.left);
        const Bands r = crossover_split(reference[1], f.right);
        late.push_back({0.0f + static_cast<float>(l.low) + static_cast<float>(l.mid) + static_cast<float>(l.high),
                        0.0f + static_cast<float>(r.low) + static_cast<float>(r.mid) + static_cast<float>(r.high)});
        const StereoFrame out = harmonic_drive_process(d, f);
        ASSERT_EQ(out.left, late.front().left * gain);
        ASSERT_EQ(out.right, late.front().right * gain);
        late.pop_front();
    }
}

TEST(HarmonicDrive, CurvesAndCompensation) {
    // Curve 2 is 0 with unit slope at 0; curves 0 and 1 are odd, curve 2 is not.
    EXPECT_NEAR(drive_curve_biased(0.0f), 0.0f, 1e-7f);
    EXPECT_NEAR((drive_curve_biased(1e-3f) - drive_curve_biased(-1e-3f)) / 2e-3f, 1.0f, 1e-3f);
    EXPECT_EQ(drive_curve_algebraic(-0.7f), -drive_curve_algebraic(0.7f));
    EXPECT_EQ(drive_curve_cubic(-0.7f), -drive_curve_cubic(0.7f));
    EXPECT_FLOAT_EQ(drive_curve_cubic(5.0f), 2.0f / 3.0f);
    EXPECT_GT(std::fabs(drive_curve_biased(3.0f) + drive_curve_biased(-3.0f)), 0.1f);

    std::vector<double> v = defaults(EffectKindCode::HarmonicDrive);
    v[kDrCompensation] = 1.0;
    v[band_slot(1, kDrive)] = 12.0;
    HarmonicDrive d = harmonic_drive_new(v, kRate);
    EXPECT_FLOAT_EQ(d.bands[1].compensation_gain, static_cast<float>(std::pow(10.0, -12.0 / 20.0)));
    EXPECT_FLOAT_EQ(d.bands[1].drive_gain, static_cast<float>(std::pow(10.0, 12.0 / 20.0)));
    // Changing compensation alone reaches every band.
    v[kDrCompensation] = 0.5;
    harmonic_drive_update(d, v);
    EXPECT_FLOAT_EQ(d.bands[1].compensation_gain, static_cast<float>(std::pow(10.0, -6.0 / 20.0)));
    EXPECT_FLOAT_EQ(d.bands[0].compensation_gain, static_cast<float>(std::pow(10.0, -1.5 / 20.0)));
}

// The curves over four lanes give each lane the one-sample bits, through
// the clip edges, signed zeros, subnormals, huge and non-finite values.
TEST(HarmonicDrive, LaneCurvesGiveTheOneSampleBits) {
    const float inf = std::numeric_limits<float>::infinity();
    const std::array<float, 16> u = {0.0f,       -0.0f,  1e-41f, -1e-41f, 0.5f,   -0.7f, 1.0f, -1.0f,
                                     1.0000001f, -0.42f, 3.0f,   1e20f,   -3e38f, inf,   -inf, std::nanf("")};
    using Curve = float (*)(float);
    using Lanes = filter::Lanes4 (*)(filter::Lanes4);
    const std::array<std::pair<Curve, Lanes>, 3> curves = {
        std::pair<Curve, Lanes>{drive_curve_algebraic, drive_curve_algebraic},
        {drive_curve_cubic, drive_curve_cubic},
        {drive_curve_biased, drive_curve_biased}};
    for (std::size_t k = 0; k < curves.size(); ++k) {
        for (std::size_t i = 0; i < u.size(); i += 4) {
            const filter::Lanes4 y = curves[k].second(filter::Lanes4{u[i], u[i + 1], u[i + 2], u[i + 3]});
            for (std::size_t j = 0; j < 4; ++j) {
                EXPECT_EQ(std::bit_cast<std::uint32_t>(y[j]), std::bit_cast<std::uint32_t>(curves[k].first(u[i + j])))
                    << "curve " << k << " at " << u[i + j];
            }
        }
    }
}

// Each band's two lanes get the one-lane oversampler's bits with the band's
// drive and its resting curve or weighted blend, whatever the other bands do.
TEST(HarmonicDrive, ShaperGivesEachBandItsCurveBits) {
    using Weights = std::array<std::array<float, 3>, 3>;
    std::vector<Weights> cases = {Weights{{{0.25f, 0.5f, 0.25f}, {1.0f, 0.0f, 0.0f}, {0.1f, 0.2f, 0.7f}}},
                                  Weights{{{0.0f, 0.0f, 1.0f}, {0.0f, 0.0f, 1.0f}, {0.5f, 0.5f, 0.0f}}}};
    // Every band at rest on a curve: each way of sharing out the square-root
    // curves (algebraic 0, biased 2) and the cubic (1) among the bands.
    using Curves = std::array<std::size_t, 3>;
    for (const Curves& c : {Curves{0, 1, 2}, Curves{1, 1, 1}, Curves{0, 1, 1}, Curves{1, 2, 1}, Curves{1, 1, 2},
                            Curves{2, 0, 1}, Curves{2, 1, 0}, Curves{1, 0, 2}, Curves{0, 2, 2}}) {
        Weights w{};
        for (std::size_t b = 0; b < 3; ++b) w[b][c[b]] = 1.0f;
        cases.push_back(w);
    }
    std::array<DriveBand, 3> bands = {drive_band_new({6.0, 0.0, 1.0, 0.0, 0.0}, kRate, 0.0),
                                      drive_band_new({24.0, 0.0, 1.0, 0.0, 0.0}, kRate, 0.0),
                                      drive_band_new({-3.0, 0.0, 1.0, 0.0, 0.0}, kRate, 0.0)};
    std::vector<StereoFrame> in = band_noise(400, 1.5f, 5);
    in[100] = {-0.0f, 1e-41f};
    in[200] = {std::numeric_limits<float>::infinity(), std::nanf("")};
    for (const Weights& w : cases) {
        DriveOversamplers lanes;
        std::array<filter::QuadOversampler, 6> alone;
        for (std::size_t n = 0; n < in.size(); ++n) {
            const StereoFrame f = in[n];
            const std::array<StereoFrame, 3> x = {f, StereoFrame{-f.right, f.left}, StereoFrame{f.left, 0.5f}};
            const std::array<float, 6> got = drive_shape(lanes, bands, w, x);
            for (std::size_t lane = 0; lane < 6; ++lane) {
                const std::size_t b = lane / 2;
                const std::array<float, 3>& wb = w[b];
                const auto shape = [&](float v) {
                    const float u = v * bands[b].drive_gain;
                    for (std::size_t k = 0; k < 3; ++k) {
                        if (wb[k] != 1.0f) continue;
                        return k == 0 ? drive_curve_algebraic(u)
                                      : (k == 1 ? drive_curve_cubic(u) : drive_curve_biased(u));
                    }
                    return wb[0] * drive_curve_algebraic(u) + wb[1] * drive_curve_cubic(u) +
                           wb[2] * drive_curve_biased(u);
                };
                const float want = alone[lane].process(lane % 2 == 0 ? x[b].left : x[b].right, shape);
                if (std::isnan(want)) {
                    ASSERT_TRUE(std::isnan(got[lane])) << n << " lane " << lane;
                } else {
                    ASSERT_EQ(std::bit_cast<std::uint32_t>(got[lane]), std::bit_cast<std::uint32_t>(want))
                        << n << " lane " << lane;
                }
            }
        }
    }
}

// A curve change crossfades over 4 ms; ramp_step lands within 1e-7.
TEST(HarmonicDrive, CurveChangeCrossfades) {
    std::vector<double> v = defaults(EffectKindCode::HarmonicDrive);
    HarmonicDrive d = harmonic_drive_new(v, kRate);
    EXPECT_EQ(d.bands[0].curves[0].value, 1.0);
    v[band_slot(0, kCurve)] = 2.0;
    harmonic_drive_update(d, v);
    EXPECT_EQ(d.bands[0].curve, 2u);
    harmonic_drive_process(d, {0.3f, 0.3f});
    const double moving = d.bands[0].curves[2].value;
    EXPECT_GT(moving, 0.0);
    EXPECT_LT(moving, 1.0);
    int frames = 1;
    while (d.bands[0].curves[2].value != 1.0 && frames < 10000) {
        harmonic_drive_process(d, {0.3f, 0.3f});
        ++frames;
    }
    EXPECT_EQ(d.bands[0].curves[0].value, 0.0);
    EXPECT_NEAR(frames, 192 * std::log(1e7), 192.0);
}

// Every value of the drive's front end and glides, as bits.
std::vector<std::uint64_t> drive_state_bits(const HarmonicDrive& d) {
    std::vector<std::uint64_t> bits{d.position};
    const auto add = [&bits](float x) { bits.push_back(std::bit_cast<std::uint32_t>(x)); };
    for (const filter::ParameterRamp& r : d.monitors) bits.push_back(std::bit_cast<std::uint64_t>(r.value));
    for (const DriveBand& b : d.bands) {
        for (const filter::ParameterRamp& r : b.curves) bits.push_back(std::bit_cast<std::uint64_t>(r.value));
        for (const float x : {b.fast, b.slow, b.dc[0], b.dc[1]}) add(x);
        for (const float x : b.transient) add(x);
        for (const StereoFrame f : b.dry) {
            add(f.left);
            add(f.right);
        }
    }
    return bits;
}

// Runs through the drive's run form give the frame form's bits and leave
// its state: glides held from the start of a run, and after one change
// between runs a curve or monitor glide crossing run edges, with the
// transient detectors rising and falling on bursts.
TEST(HarmonicDrive, HeldRunsGiveTheFrameBits) {
    struct Case {
        const char* what;
        std::size_t slot;
        double value;
    };
    const Case cases[] = {
        {"held glides", band_slot(1, kDrive), 12.0},
        {"a curve glide", band_slot(0, kCurve), 2.0},
        {"a monitor glide", kDrMonitor, 3.0},
    };
    std::vector<double> start = defaults(EffectKindCode::HarmonicDrive);
    for (std::size_t b = 0; b < 3; ++b) {
        start[band_slot(b, kDrive)] = 18.0;
        start[band_slot(b, kDriveMix)] = 1.0;
        start[band_slot(b, kProtect)] = 0.8;
        start[band_slot(b, kCurve)] = static_cast<double>(b);
    }
    // Bursts of noise between quiet stretches.
    std::vector<StereoFrame> in = band_noise(4000, 0.9f, 5);
    for (std::size_t i = 0; i < in.size(); ++i) {
        if ((i / 300) % 2 == 1) in[i] = {in[i].left * 0.01f, in[i].right * 0.02f};
    }
    const auto bits = [](float x) { return std::bit_cast<std::uint32_t>(x); };
    for (const Case& c : cases) {
        for (const std::size_t run : {1, 7, 64, 100, 256}) {
            const std::string label = std::string(c.what) + ", runs of " + std::to_string(run);
            HarmonicDrive frames = harmonic_drive_new(start, kRate);
            HarmonicDrive runs = harmonic_drive_new(start, kRate);
            std::vector<double> v = start;
            std::vector<WideFrame> wide(in.size());
            for (std::size_t i = 0; i < in.size(); ++i) wide[i] = {in[i].left, in[i].right};
            std::vector<StereoFrame> out(in.size());
            for (std::size_t t = 0; t < in.size(); t += run) {
                const std::size_t n = std::min(run, in.size() - t);
                if (t >= 1000 && t < 1000 + run) {
                    v[c.slot] = c.value;
                    harmonic_drive_update(frames, v);
                    harmonic_drive_update(runs, v);
                }
                harmonic_drive_process_run(runs, std::span(wide).subspan(t, n), std::span(out).subspan(t, n));
                for (std::size_t i = t; i < t + n; ++i) {
                    const StereoFrame want = harmonic_drive_process(frames, in[i]);
                    ASSERT_EQ(bits(out[i].left), bits(want.left)) << label << ", frame " << i;
                    ASSERT_EQ(bits(out[i].right), bits(want.right)) << label << ", frame " << i;
                }
                ASSERT_EQ(drive_state_bits(runs), drive_state_bits(frames)) << label << ", after frame " << t + n;
            }
        }
    }
}

// The drive's output pinned bit for bit at driven, protected settings: a
// monitor glide from the full result to the added change (both weights
// sounding), bursts whose detectors rise and fall, and a long silence in
// which the blockers' states decay through the subnormals to 0.
TEST(HarmonicDrive, DrivenSettingsKeepTheirDigest) {
    std::vector<double> v = defaults(EffectKindCode::HarmonicDrive);
    for (std::size_t b = 0; b < 3; ++b) {
        v[band_slot(b, kDrive)] = 15.0 + 3.0 * static_cast<double>(b);
        v[band_slot(b, kDriveMix)] = 0.9;
        v[band_slot(b, kProtect)] = 0.7;
        v[band_slot(b, kCurve)] = static_cast<double>(2 - b);
        v[band_slot(b, kLevel)] = -2.0;
    }
    HarmonicDrive d = harmonic_drive_new(v, kRate);
    std::vector<StereoFrame> in = band_noise(6000, 0.8f, 21);
    for (std::size_t i = 0; i < in.size(); ++i) {
        if ((i / 500) % 2 == 1) in[i] = {in[i].left * 0.03f, in[i].right * 0.01f};
    }
    in.resize(in.size() + 160000);
    std::vector<float> out;
    for (std::size_t i = 0; i < in.size(); ++i) {
        if (i == 2000) {
            v[kDrMonitor] = 1.0;
            harmonic_drive_update(d, v);
        }
        const StereoFrame y = harmonic_drive_process(d, in[i]);
        out.push_back(y.left);
        out.push_back(y.right);
    }
    EXPECT_EQ(orrin::testing::digest(std::span<const float>(out)), 0x8D3B18D1666222FBu);
    EXPECT_TRUE(harmonic_drive_at_rest(d));
}

// Curve 2 driven hard creates an offset; the 5 Hz blocker removes it from
// the added change, which is all that monitor 1 plays.
TEST(HarmonicDrive, BlockerRemovesTheBiasedCurvesOffset) {
    std::vector<double> v = defaults(EffectKindCode::HarmonicDrive);
    v[kDrMonitor] = 1.0;
    for (std::size_t b = 0; b < 3; ++b) {
        v[band_slot(b, kDrive)] = 24.0;
        v[band_slot(b, kCurve)] = 2.0;
        v[band_slot(b, kDriveMix)] = 1.0;
        v[band_slot(b, kProtect)] = 0.0;
    }
    HarmonicDrive d = harmonic_drive_new(v, kRate);
    // Monitor 1 on silence is silent.
    for (int n = 0; n < 1000; ++n) ASSERT_EQ(harmonic_drive_process(d, {}), StereoFrame{}) << n;
    double sum = 0.0;
    const std::size_t frames = 96000;
    for (std::size_t n = 0; n < frames; ++n) {
        const float x = static_cast<float>(0.8 * std::sin(2.0 * 3.141592653589793 * 100.0 * double(n) / kRate));
        const StereoFrame out = harmonic_drive_process(d, {x, x});
        if (n >= frames / 2) sum += out.left;
    }
    EXPECT_LT(std::fabs(sum / (frames / 2)), 2e-3);
}

TEST(HarmonicDrive, ResetReturnsToRest) {
    HarmonicDrive d = harmonic_drive_new(defaults(EffectKindCode::HarmonicDrive), kRate);
    EXPECT_TRUE(harmonic_drive_at_rest(d));
    for (const StereoFrame f : band_noise(500, 0.7f)) harmonic_drive_process(d, f);
    EXPECT_FALSE(harmonic_drive_at_rest(d));
    harmonic_drive_reset(d);
    EXPECT_TRUE(harmonic_drive_at_rest(d));
    EXPECT_EQ(d.position, 0u);
    HarmonicDrive fresh = harmonic_drive_new(defaults(EffectKindCode::HarmonicDrive), kRate);
    for (const StereoFrame f : band_noise(300, 0.7f, 4)) {
        ASSERT_EQ(harmonic_drive_process(d, f), harmonic_drive_process(fresh, f));
    }
}

// The three kinds run inside a graph without touching the heap, and come to
// rest on silence after a reset.
TEST(BandSplitRuntime, AllocatesNothing) {
    EffectDocument doc;
    doc.schema_version = 18;
    doc.nodes.push_back(EffectNodeSpec(1, EffectKind::plain(C::Saturation)).with_input(0, 1.0));
    doc.nodes.push_back(EffectNodeSpec(2, EffectKind::plain(C::MultibandCompressor)).with_input(1, 1.0));
    doc.nodes.push_back(EffectNodeSpec(3, EffectKind::plain(C::HarmonicDrive)).with_input(2, 1.0));
    doc.output = 3;
    EffectGraphRuntime running = built(doc);
    EffectGraphRuntime fresh = built(doc);
    const std::vector<StereoFrame> in = band_noise(256, 0.5f);
    const orrin::testing::AllocationGuard guard;
    for (const StereoFrame f : in) process_effect_block(running, f.left, f.right);
    EXPECT_TRUE(set_effect_parameter_target(running, 3, P::LowDriveCurve, 2.0));
    EXPECT_TRUE(set_effect_parameter_target(running, 2, P::ListenBand, 3.0));
    EXPECT_TRUE(set_effect_parameter_target(running, 1, P::DriveDb, 20.0));
    for (const StereoFrame f : in) process_effect_block(running, f.left, f.right);
    EXPECT_FALSE(effect_graph_at_rest(running));
    EXPECT_TRUE(effect_runtime_matches(running, doc));
    EXPECT_TRUE(transfer_effect_state(fresh, running));
    reset_effect_graph(fresh);
    EXPECT_TRUE(effect_graph_at_rest(fresh));
    EXPECT_EQ(guard.counts().allocations, 0u);
    EXPECT_EQ(guard.counts().frees, 0u);
}

// Every shaper tier this processor has, over stretches of 1 to 64 frames,
// gives the baseline's one-frame bits: every band sharing of resting curves
// (held for a few frames, so whole stretches rest alike or mix), blends, and
// NaN, inf and subnormal inputs.
TEST(HarmonicDrive, ShaperTiersAndStretchesGiveOneFrameBits) {
    using Weights = std::array<std::array<float, 3>, 3>;
    std::vector<Weights> cases;
    for (std::size_t code = 0; code < 27; ++code) {
        Weights w{};
        for (std::size_t b = 0, c = code; b < 3; ++b, c /= 3) w[b][c % 3] = 1.0f;
        cases.push_back(w);
    }
    cases.push_back(Weights{{{0.25f, 0.5f, 0.25f}, {1.0f, 0.0f, 0.0f}, {0.1f, 0.2f, 0.7f}}});
    const std::array<DriveBand, 3> bands = {drive_band_new({6.0, 0.0, 1.0, 0.0, 0.0}, kRate, 0.0),
                                            drive_band_new({24.0, 0.0, 1.0, 0.0, 0.0}, kRate, 0.0),
                                            drive_band_new({-3.0, 0.0, 1.0, 0.0, 0.0}, kRate, 0.0)};
    std::vector<StereoFrame> noise = band_noise(1200, 1.5f, 7);
    noise[300] = {-0.0f, 1e-41f};
    noise[700] = {std::numeric_limits<float>::infinity(), std::nanf("")};
    std::vector<DriveWeights> weights(noise.size());
    std::vector<DriveInputs> x(noise.size());
    for (std::size_t n = 0; n < noise.size(); ++n) {
        // Long holds first (whole stretches alike), then changes every few frames.
        weights[n] = cases[(n < 600 ? n / 64 : n / 3) % cases.size()];
        const StereoFrame f = noise[n];
        x[n] = {f, StereoFrame{-f.right, f.left}, StereoFrame{f.left, 0.5f}};
    }
    const DriveKernels& baseline = drive_kernel_tiers().of(CpuTier::baseline);
    DriveOversamplers alone;
    std::vector<DriveShaped> want(noise.size());
    for (std::size_t n = 0; n < noise.size(); ++n) {
        alone.reserve(1);
        baseline.shape(alone, bands, &weights[n], &x[n], &want[n], 1);
    }
    for (std::size_t tier = 0; tier < kCpuTierCount; ++tier) {
        const DriveKernels& k = drive_kernel_tiers().of(static_cast<CpuTier>(tier));
        if (static_cast<std::size_t>(k.tier) > static_cast<std::size_t>(cpu_tier())) continue;
        for (const std::size_t length : {1u, 2u, 3u, 4u, 7u, 64u}) {
            SCOPED_TRACE(::testing::Message() << "tier " << tier << " length " << length);
            DriveOversamplers o;
            std::vector<DriveShaped> got(noise.size());
            for (std::size_t t = 0; t < noise.size(); t += length) {
                const std::size_t n = std::min(length, noise.size() - t);
                o.reserve(n);
                k.shape(o, bands, &weights[t], &x[t], &got[t], n);
            }
            for (std::size_t n = 0; n < noise.size(); ++n) {
                for (std::size_t lane = 0; lane < 6; ++lane) {
                    ASSERT_EQ(std::bit_cast<std::uint32_t>(got[n][lane]), std::bit_cast<std::uint32_t>(want[n][lane]))
                        << n << " lane " << lane;
                }
            }
        }
    }
}

}  // namespace
}  // namespace orrin::fx
