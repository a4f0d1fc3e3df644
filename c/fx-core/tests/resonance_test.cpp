#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

#include "kind_values.hpp"
#include "resonance/resonance_ops.hpp"

namespace orrin::fx {
namespace {

using namespace testing;
using P = EffectParameter;

constexpr float kResonanceRate = 48000.0f;

ResonanceShape shape_at(float rate) {
    auto shape = effect_storage_layout(EffectKind::plain(C::ResonanceSuppressor), rate);
    EXPECT_TRUE(shape);
    return std::get<ResonanceShape>(*shape);
}

std::unique_ptr<ResonanceSuppressor> make(const KindValues& v, float rate = kResonanceRate) {
    return std::make_unique<ResonanceSuppressor>(shape_at(rate), v.values);
}

// A sine centred on bin 85 of the 2048-point analysis at 48 kHz.
constexpr double kBinHz = 48000.0 / 2048.0;
constexpr double kSineHz = 85.0 * kBinHz;

double resonance_rms(const std::vector<float>& x) {
    double sum = 0.0;
    for (const float v : x) sum += static_cast<double>(v) * v;
    return std::sqrt(sum / static_cast<double>(x.size()));
}

// The smoothing coefficients are binary32 values widened, as the code rounds
// them: an optimiser that stores the unrounded pair changes the sound.
TEST(ResonanceSuppressor, SmoothingCoefficientsAreRoundedToBinary32) {
    const KindValues v(C::ResonanceSuppressor, kResonanceRate, {});
    for (const float rate : {44100.0f, 48000.0f, 96000.0f}) {
        const auto s = make(v, rate);
        for (const double c : {s->steal_release, s->glide, s->attack, s->release}) {
            EXPECT_EQ(c, static_cast<double>(static_cast<float>(c))) << rate;
            EXPECT_GT(c, 0.0);
        }
    }
}

TEST(ResonanceSuppressor, NeutralSettingsPassTheInputExactly) {
    const KindValues v(C::ResonanceSuppressor, kResonanceRate, {{P::Mix, 0.0}, {P::ResonanceDifference, 0.0}});
    auto s = make(v);
    for (std::size_t n = 0; n < 48000; ++n) {
        const float x = sine_at(kSineHz, kResonanceRate, n);
        const StereoFrame out = resonance_suppressor_process(*s, {x, 0.25f * x});
        ASSERT_EQ(out, (StereoFrame{x, 0.25f * x})) << n;
    }
    EXPECT_GT(s->bands[0].depth, 0.0);  // the bands cut; the mix hides them
}

TEST(ResonanceSuppressor, DifferenceListenIsSilentUntilABandCutsThenRamps) {
    KindValues v(C::ResonanceSuppressor, kResonanceRate, {{P::ResonanceDifference, 1.0}});
    auto s = make(v);
    std::size_t first_sound = 0;
    for (std::size_t n = 0; n < 48000 && first_sound == 0; ++n) {
        const float x = sine_at(kSineHz, kResonanceRate, n);
        const StereoFrame out = resonance_suppressor_process(*s, {x, x});
        const bool cutting =
            std::any_of(s->bands.begin(), s->bands.end(), [](const NotchBand& b) { return b.depth > 0.0; });
        if (!cutting) {
            ASSERT_EQ(out, (StereoFrame{0.0f, 0.0f})) << n;
        }
        if (out.left != 0.0f) first_sound = n;
    }
    EXPECT_GT(first_sound, 2048u);  // no band before the first analysis
    // Back to the processed signal over a 4 ms ramp: 1/e of the way left after 4 ms.
    v.set(P::ResonanceDifference, 0.0);
    resonance_suppressor_update(*s, v.values);
    resonance_suppressor_process(*s, {0.0f, 0.0f});
    EXPECT_GT(s->difference.value, 0.99);
    for (int n = 1; n < 192; ++n) resonance_suppressor_process(*s, {0.0f, 0.0f});
    EXPECT_NEAR(s->difference.value, std::exp(-1.0), 1e-3);
}

TEST(ResonanceSuppressor, AProminentSineIsFoundThenCutAfterItPersists) {
    for (const double persistence : {0.0, 18.0, 60.0}) {
        const KindValues v(C::ResonanceSuppressor, kResonanceRate, {{P::ResonancePersistenceMs, persistence}});
        auto s = make(v);
        const double hop_ms = 512.0 / 48.0;
        std::size_t found = 0;
        std::size_t cutting = 0;
        for (std::size_t n = 0; n < 48000; ++n) {
            const float x = sine_at(kSineHz, kResonanceRate, n);
            resonance_suppressor_process(*s, {x, x});
            const NotchBand& b = s->bands[0];
            if (found == 0 && b.target_frequency != 0.0) {
                found = n;
                EXPECT_NEAR(b.target_frequency, kSineHz, 0.25 * kBinHz);
                EXPECT_EQ(b.target_depth > 0.0, persistence == 0.0) << persistence;
                EXPECT_LT(n, 2048u + 512u);
            }
            if (cutting == 0 && b.target_depth > 0.0) cutting = n;
        }
        ASSERT_GT(found, 0u);
        // Re-found once per hop; the first finding counts as 0 ms.
        const double analyses = std::ceil(persistence / hop_ms);
        EXPECT_NEAR(static_cast<double>(cutting - found), analyses * 512.0, 1.0) << persistence;
        for (std::size_t b = 1; b < 4; ++b) EXPECT_EQ(s->bands[b].target_frequency, 0.0);
    }
}

TEST(ResonanceSuppressor, TheNotchSettlesAtTheLimitedCut) {
    // A pure sine stands far above its background, so the maximum cut applies.
    for (const double range : {3.0, 10.0, 18.0}) {
        const KindValues v(C::ResonanceSuppressor, kResonanceRate, {{P::RangeDb, range}});
        auto s = make(v);
        std::vector<float> in;
        std::vector<float> out;
        for (std::size_t n = 0; n < 96000; ++n) {
            const float x = sine_at(kSineHz, kResonanceRate, n);
            const StereoFrame y = resonance_suppressor_process(*s, {x, x});
            if (n >= 72000) {
                in.push_back(x);
                out.push_back(y.left);
            }
        }
        EXPECT_NEAR(20.0 * std::log10(resonance_rms(out) / resonance_rms(in)), -range, 0.3) << range;
        EXPECT_NEAR(s->bands[0].centre, kSineHz, 0.25 * kBinHz);
    }
}

TEST(ResonanceSuppressor, SilenceReleasesEveryBandToRest) {
    const KindValues v(C::ResonanceSuppressor, kResonanceRate);
    auto s = make(v);
    for (std::size_t n = 0; n < 24000; ++n) {
        const float x = sine_at(kSineHz, kResonanceRate, n) + sine_at(3.1 * kSineHz, kResonanceRate, n, 0.3);
        resonance_suppressor_process(*s, {x, x});
    }
    EXPECT_FALSE(resonance_suppressor_at_rest(*s));
    std::size_t n = 0;
    for (; n < 480000 && !resonance_suppressor_at_rest(*s); ++n) resonance_suppressor_process(*s, {0.0f, 0.0f});
    EXPECT_TRUE(resonance_suppressor_at_rest(*s));
    // Rest looks at the filter states; the last depths snap to 0 within a few frames.
    for (int i = 0; i < 4800; ++i) resonance_suppressor_process(*s, {0.0f, 0.0f});
    EXPECT_TRUE(resonance_suppressor_at_rest(*s));
    for (const NotchBand& b : s->bands) EXPECT_EQ(b.depth, 0.0);
}

// A flat floor at -80 dB with raised bins at the given indices.
std::vector<double> spectrum_with(std::initializer_list<std::pair<std::size_t, double>> peaks_db) {
    std::vector<double> s(1025, 1e-8);
    for (const auto& [bin, db] : peaks_db) s[bin] = std::pow(10.0, db / 10.0);
    return s;
}

std::vector<double> prefix_of(const std::vector<double>& s) {
    std::vector<double> p(s.size() + 1, 0.0);
    for (std::size_t k = 0; k < s.size(); ++k) p[k + 1] = p[k] + s[k];
    return p;
}

TEST(FindResonancePeaks, KeepsTheFourLargestCutsSpacedApart) {
    const ResonanceDetection d{100.0, 20000.0, 9.0, -60.0, 18.0, 14.0};
    // Six peaks, two of them (bins 300 and 302) closer than the spacing.
    const std::vector<double> s =
        spectrum_with({{100, -40.0}, {200, -30.0}, {300, -20.0}, {302, -25.0}, {400, -50.0}, {500, -35.0}});
    const ResonancePeaks peaks = find_resonance_peaks(s, prefix_of(s), d, kBinHz);
    std::vector<double> bins;
    for (const ResonancePeak& p : peaks) {
        EXPECT_GT(p.cut, 0.0);
        bins.push_back(std::round(p.frequency / kBinHz));
    }
    std::sort(bins.begin(), bins.end());
    EXPECT_EQ(bins, (std::vector<double>{100.0, 200.0, 300.0, 500.0}));
    // Cuts never pass the maximum.
    const ResonanceDetection limited{100.0, 20000.0, 9.0, -60.0, 6.0, 14.0};
    for (const ResonancePeak& p : find_resonance_peaks(s, prefix_of(s), limited, kBinHz)) EXPECT_LE(p.cut, 6.0);
    // Nothing above the floor: four empty slots.
    const std::vector<double> quiet(1025, 1e-9);
    EXPECT_EQ(find_resonance_peaks(quiet, prefix_of(quiet), d, kBinHz), ResonancePeaks{});
}

// The interpolation lifts a lopsided peak by up to an eighth of its rise over
// its lower neighbour (in dB): a peak that only this lift makes prominent
// enough is still cut, one just short of it is not.
TEST(FindResonancePeaks, CountsTheInterpolatedLiftTowardsTheProminence) {
    std::vector<double> s(1025, 1.0);  // 0 dB around
    s[99] = 1e-6;                      // -60 dB
    s[100] = 10.0;                     // 10 dB
    s[101] = std::pow(10.0, 0.9);      // 9 dB: the level interpolates to about 18.4 dB
    for (const auto& [prominence, found] : {std::pair{18.0, true}, std::pair{18.6, false}}) {
        const ResonanceDetection d{100.0, 20000.0, prominence, -100.0, 18.0, 14.0};
        const ResonancePeaks peaks = find_resonance_peaks(s, prefix_of(s), d, kBinHz);
        const bool cut = std::any_of(peaks.begin(), peaks.end(), [](const ResonancePeak& p) {
            return p.cut > 0.0 && std::round(p.frequency / kBinHz) == 100.0;
        });
        EXPECT_EQ(cut, found) << prominence;
    }
}

// The search reads no bin past resonance_search_bins: a strong peak on the
// last bin it takes, over a low floor, is found the same with every bin past
// the count (and every sum past it) made huge.
TEST(FindResonancePeaks, ReadsNoBinPastItsCount) {
    constexpr std::size_t kLen = 1025;
    // Whole bins, so that the peak on the last one lies inside the band; 1023 is the last there is.
    for (const double last_bin : {13.0, 43.0, 44.0, 107.0, 248.0, 384.0, 533.0, 1023.0}) {
        const double high = last_bin * kBinHz;
        const ResonanceDetection d{90.0, high, 9.0, -48.0, 10.0, 14.0};
        const std::size_t last = std::min<std::size_t>(static_cast<std::size_t>(std::ceil(high / kBinHz)), kLen - 2);
        std::vector<double> spectrum(kLen, 1e-8);
        spectrum[last] = 1e-2;
        const auto sums = [](const std::vector<double>& x) {
            std::vector<double> prefix(x.size() + 1, 0.0);
            for (std::size_t i = 0; i < x.size(); ++i) prefix[i + 1] = prefix[i] + x[i];
            return prefix;
        };
        const ResonancePeaks want = find_resonance_peaks(spectrum, sums(spectrum), d, kBinHz);
        ASSERT_GT(want[0].cut + want[1].cut + want[2].cut + want[3].cut, 0.0) << high;
        const std::size_t bins = resonance_search_bins(kLen, d, kBinHz);
        ASSERT_LE(bins, kLen);
        std::vector<double> poisoned = spectrum;
        std::vector<double> prefix = sums(spectrum);
        for (std::size_t i = bins; i < kLen; ++i) poisoned[i] = 1e30;
        for (std::size_t i = bins + 1; i <= kLen; ++i) prefix[i] = 1e30 * static_cast<double>(i);
        EXPECT_EQ(find_resonance_peaks(poisoned, prefix, d, kBinHz), want) << high;
    }
}

TEST(ResonanceSuppressor, DetectionBandIsClampedAtTheRate) {
    const KindValues v(C::ResonanceSuppressor, 8000.0f, {{P::ResonanceHighHz, 12500.0}, {P::ResonanceLowHz, 10000.0}});
    auto s = make(v, 8000.0f);
    EXPECT_EQ(s->detection.high_hz, 3360.0);
    EXPECT_LE(s->detection.low_hz, 3360.0 / 1.059463094359);
}

// Prominent sines that come and go over noise, with a silence (zeros of both
// signs) longer than an analysis window before the signal returns, and a few
// samples that are not finite.
std::vector<WideFrame> coming_and_going(float rate, std::size_t frames) {
    std::vector<WideFrame> in(frames);
    std::uint32_t seed = 9;
    for (std::size_t n = 0; n < frames; ++n) {
        seed = seed * 1664525u + 1013904223u;
        const double noise = 0.05 * (double(seed >> 8) / double(1u << 24) - 0.5);
        const float a = n / 5000 % 2 == 0 ? sine_at(kSineHz, rate, n, 0.4) : 0.0f;
        in[n] = {a + sine_at(3.0 * kSineHz, rate, n, 0.2) + noise, sine_at(7.0 * kSineHz, rate, n, 0.3) - noise};
        const bool quiet = rate > 100000.0f ? n >= 10000 && n < 25000 : n >= 4000 && n < 7500;
        if (quiet) in[n] = {n % 2 == 0 ? 0.0 : -0.0, 0.0};
        // Samples that are not finite as binary32 now and then (the effect takes them as 0).
        if (n % 1009 == 3) in[n] = {std::numeric_limits<double>::quiet_NaN(), 1e39};
        if (n % 1013 == 6) in[n].right = -std::numeric_limits<double>::infinity();
    }
    return in;
}

StereoFrame frame_by_frame(ResonanceSuppressor& s, const WideFrame& f) {
    return resonance_suppressor_process(s, {static_cast<float>(f.left), static_cast<float>(f.right)});
}

// Runs give the frame step's bits and state: prominent sines that come and
// go (the bands retune, cut and release), at a plain and a decimating rate, in
// runs of several lengths with single frames between some of them.
TEST(ResonanceSuppressor, RunsGiveTheFrameStepBits) {
    // 8 and 16 kHz: the smallest analyses (256 and 512 points) the run's capture takes whole.
    for (const float rate : {48000.0f, 384000.0f, 8000.0f, 16000.0f}) {
        const KindValues v(C::ResonanceSuppressor, rate, {{P::ResonancePersistenceMs, 0.0}, {P::Mix, 0.8}});
        const std::size_t frames = rate > 100000.0f ? 40000 : 16000;
        const std::vector<WideFrame> in = coming_and_going(rate, frames);
        auto reference = make(v, rate);
        std::vector<StereoFrame> want(frames);
        for (std::size_t n = 0; n < frames; ++n) want[n] = frame_by_frame(*reference, in[n]);
        ASSERT_GT(reference->bands[0].hold_ms + reference->bands[1].hold_ms, 0.0) << "the bands need work";
        for (const std::size_t run : {1u, 7u, 100u, 256u, 1000u}) {
            auto s = make(v, rate);
            std::vector<StereoFrame> got(frames);
            for (std::size_t t = 0, k = 0; t < frames; ++k) {
                const std::size_t n = std::min(run, frames - t);
                resonance_suppressor_process_run(*s, std::span(in).subspan(t, n), std::span(got).subspan(t, n));
                t += n;
                if (k % 3 == 2 && t < frames) got[t] = frame_by_frame(*s, in[t]), ++t;
            }
            std::size_t first = frames;
            for (std::size_t n = 0; n < frames && first == frames; ++n) {
                if (std::bit_cast<std::uint64_t>(got[n]) != std::bit_cast<std::uint64_t>(want[n])) first = n;
            }
            EXPECT_EQ(first, frames) << rate << " Hz, runs of " << run;
            EXPECT_EQ(s->retune, reference->retune);
            for (std::size_t b = 0; b < 4; ++b) {
                const NotchBand& x = s->bands[b];
                const NotchBand& y = reference->bands[b];
                EXPECT_TRUE(x.designs == y.designs && x.depth == y.depth && x.centre == y.centre &&
                            x.target_frequency == y.target_frequency && x.hold_ms == y.hold_ms)
                    << rate << " Hz, runs of " << run << ", band " << b;
            }
        }
    }
}

// The detection band moves every 96 frames (out of step with the hop), so that some analyses finish
// with another detection than the one they were captured under: the runs'
// search on the capture frame must give way to the finish frame's own.
TEST(ResonanceSuppressor, RunsFollowADetectionThatMovesBeforeAnAnalysisFinishes) {
    const KindValues wide(C::ResonanceSuppressor, kResonanceRate, {{P::ResonancePersistenceMs, 0.0}, {P::Mix, 0.8}});
    KindValues narrow = wide;
    narrow.set(P::ResonanceHighHz, 1500.0);  // below the sine at bin 85
    const std::size_t frames = 170 * 96;
    const std::vector<WideFrame> in = coming_and_going(kResonanceRate, frames);
    const auto values_at = [&](std::size_t n) { return n / 96 % 2 == 0 ? wide.values : narrow.values; };
    auto reference = make(wide);
    std::vector<StereoFrame> want(frames);
    double deepest = 0.0;
    for (std::size_t n = 0; n < frames; ++n) {
        if (n % 96 == 0) resonance_suppressor_update(*reference, values_at(n));
        want[n] = frame_by_frame(*reference, in[n]);
        for (const NotchBand& b : reference->bands) deepest = std::max(deepest, b.depth);
    }
    ASSERT_GT(deepest, 0.1) << "the bands need work";
    for (const std::size_t run : {32u, 96u}) {
        auto s = make(wide);
        std::vector<StereoFrame> got(frames);
        for (std::size_t t = 0; t < frames; t += run) {
            if (t % 96 == 0) resonance_suppressor_update(*s, values_at(t));
            resonance_suppressor_process_run(*s, std::span(in).subspan(t, run), std::span(got).subspan(t, run));
        }
        std::size_t first = frames;
        for (std::size_t n = 0; n < frames && first == frames; ++n) {
            if (std::bit_cast<std::uint64_t>(got[n]) != std::bit_cast<std::uint64_t>(want[n])) first = n;
        }
        EXPECT_EQ(first, frames) << "runs of " << run;
    }
}

}  // namespace
}  // namespace orrin::fx
