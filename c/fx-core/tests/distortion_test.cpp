#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <complex>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "orrin/fft/prepared/fft.hpp"
#include "orrin/filter/oversample/kaiser.hpp"
#include "orrin/fx/distortion/saturation.hpp"
#include "orrin/fx/graph/descriptor.hpp"

namespace orrin::fx {
namespace {

using P = EffectParameter;

// Magnitude in dB of an FIR at `fraction` of Nyquist, from a zero-padded FFT.
class FirResponse {
public:
    explicit FirResponse(const std::vector<double>& taps) : re_(kSize, 0.0), im_(kSize, 0.0) {
        std::copy(taps.begin(), taps.end(), re_.begin());
        fft::PreparedFft<double>(kSize).forward(re_, im_);
    }
    double db_at(double fraction) const {
        const auto bin = static_cast<std::size_t>(std::lround(fraction * kSize / 2));
        return 20.0 * std::log10(std::abs(std::complex<double>(re_[bin], im_[bin])));
    }
    // The loudest bin from `fraction` of Nyquist up to Nyquist.
    double peak_db_from(double fraction) const {
        double peak = -400.0;
        for (std::size_t bin = static_cast<std::size_t>(fraction * kSize / 2); bin <= kSize / 2; ++bin) {
            peak = std::max(peak, 20.0 * std::log10(std::abs(std::complex<double>(re_[bin], im_[bin]))));
        }
        return peak;
    }

private:
    static constexpr std::size_t kSize = 1 << 14;
    std::vector<double> re_;
    std::vector<double> im_;
};

TEST(KaiserDesigns, MeetTheirBands) {
    const auto lowpass = filter::kaiser_fir_beta7();
    const FirResponse low(std::vector<double>(lowpass.begin(), lowpass.end()));
    EXPECT_NEAR(low.db_at(0.0), 0.0, 1e-3);
    EXPECT_NEAR(low.db_at(0.435), -6.02, 0.1);
    EXPECT_LT(low.peak_db_from(0.5), -70.0);

    // The half-band: the 24 odd-offset taps around a centre of 0.5.
    const auto odd = filter::kaiser_fir_beta8();
    std::vector<double> halfband(47, 0.0);
    halfband[23] = 0.5;
    for (std::size_t j = 0; j < odd.size(); ++j) halfband[2 * j] = odd[j];
    const FirResponse half(halfband);
    EXPECT_NEAR(half.db_at(0.0), 0.0, 1e-3);
    EXPECT_NEAR(half.db_at(0.5), -6.02, 0.01);
    EXPECT_NEAR(half.db_at(0.6), -56.0, 3.0);
}

std::vector<double> defaults() {
    std::vector<double> v;
    for (const auto& d : effect_parameter_descriptors(EffectKind::plain(EffectKindCode::Saturation))) {
        v.push_back(d.default_value);
    }
    return v;
}

enum Slot : std::size_t { kDrive, kBias, kShape, kLowCut, kHighCut, kCompensation, kGain, kMix };

std::vector<StereoFrame> drive_noise(std::size_t n, float scale = 1.0f) {
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> u(-scale, scale);
    std::vector<StereoFrame> out(n);
    for (StereoFrame& f : out) f = {u(rng), u(rng)};
    return out;
}

TEST(Saturation, DryIsExactlyFortyTwoSamplesLate) {
    std::vector<double> v = defaults();
    v[kMix] = 0.0;
    v[kDrive] = 30.0;
    Saturation s = saturation_new(v, 48000.0f);
    const std::vector<StereoFrame> in = drive_noise(300);
    for (std::size_t n = 0; n < in.size(); ++n) {
        const StereoFrame out = saturation_process(s, in[n]);
        const StereoFrame expected = n >= 42 ? in[n - 42] : StereoFrame{};
        ASSERT_EQ(out, expected) << n;
    }
    // The wet path kept its history: it is not at rest.
    EXPECT_FALSE(saturation_at_rest(s));
}

// The blend is linear in `mix`, and at 1 nothing of the dry signal is left.
TEST(Saturation, FullMixHasNoDryPart) {
    const std::vector<StereoFrame> in = drive_noise(400, 0.8f);
    std::vector<double> v = defaults();
    v[kMix] = 1.0;
    Saturation wet = saturation_new(v, 48000.0f);
    v[kMix] = 0.5;
    Saturation half = saturation_new(v, 48000.0f);
    for (std::size_t n = 0; n < in.size(); ++n) {
        const StereoFrame w = saturation_process(wet, in[n]);
        const StereoFrame h = saturation_process(half, in[n]);
        const StereoFrame dry = n >= 42 ? in[n - 42] : StereoFrame{};
        EXPECT_NEAR(w.left, 2.0f * h.left - dry.left, 1e-5f) << n;
        EXPECT_NEAR(w.right, 2.0f * h.right - dry.right, 1e-5f) << n;
    }
}

// Silence stays exactly zero whatever the bias, drive and curve, and the
// processor comes to rest once the last input has left every ring.
TEST(Saturation, SilenceIsExactlyZeroAndComesToRest) {
    struct Case {
        double drive, bias, shape;
    };
    const Case cases[] = {{7.0, 0.0, 0.25}, {36.0, 0.65, 1.0}, {-12.0, -0.65, 0.0}, {20.0, 0.3, 0.5}};
    for (const Case& c : cases) {
        std::vector<double> v = defaults();
        v[kDrive] = c.drive;
        v[kBias] = c.bias;
        v[kShape] = c.shape;
        Saturation s = saturation_new(v, 48000.0f);
        EXPECT_TRUE(saturation_at_rest(s));
        for (int n = 0; n < 500; ++n) ASSERT_EQ(saturation_process(s, {}), StereoFrame{}) << c.bias;
        EXPECT_TRUE(saturation_at_rest(s));
        // A burst, then silence: rest follows once the rings and the one-poles drain.
        for (const StereoFrame f : drive_noise(64)) saturation_process(s, f);
        EXPECT_FALSE(saturation_at_rest(s));
        int frames = 0;
        while (!saturation_at_rest(s) && frames < 200000) {
            saturation_process(s, {});
            ++frames;
        }
        EXPECT_TRUE(saturation_at_rest(s)) << c.bias;
        EXPECT_GE(frames, 42);
    }
}

TEST(Saturation, DerivedValues) {
    std::vector<double> v = defaults();
    Saturation s = saturation_new(v, 48000.0f);
    EXPECT_FLOAT_EQ(s.output_gain, static_cast<float>(std::pow(10.0, -3.15 / 20.0)));
    EXPECT_NEAR(s.output_gain, 0.696, 1e-3);
    EXPECT_FLOAT_EQ(s.drive_gain, static_cast<float>(std::pow(10.0, 7.0 / 20.0)));
    // A drive at or below 0 takes nothing off.
    v[kDrive] = -6.0;
    v[kGain] = 4.0;
    v[kCompensation] = 1.0;
    saturation_update(s, v);
    EXPECT_FLOAT_EQ(s.output_gain, static_cast<float>(std::pow(10.0, 4.0 / 20.0)));
    // The high cut at 0.45 x rate never becomes transparent.
    v[kHighCut] = 0.45 * 48000.0;
    saturation_update(s, v);
    EXPECT_NEAR(s.high_cut, 0.825, 2e-3);
    // Low cut 0 bypasses the high-pass and keeps its state at 0.
    v[kLowCut] = 0.0;
    saturation_update(s, v);
    EXPECT_EQ(s.low_cut, 0.0f);
    for (const StereoFrame f : drive_noise(100)) saturation_process(s, f);
    EXPECT_EQ(s.left.low_cut_state, 0.0f);
    EXPECT_EQ(s.right.low_cut_state, 0.0f);
    // Steady controls change nothing; reset keeps settings and clears signal state.
    const Saturation before = s;
    saturation_update(s, v);
    EXPECT_EQ(s.output_gain, before.output_gain);
    saturation_reset(s);
    EXPECT_TRUE(saturation_at_rest(s));
    EXPECT_EQ(s.dry_position, 0u);
    EXPECT_EQ(s.high_cut, before.high_cut);
}

// The clipped cubic under heavy drive stays within +-2/3 minus the DC offset.
TEST(Saturation, CubicCurveLimitsTheWetSignal) {
    for (const float bias : {0.0f, 0.4f, -0.65f}) {
        const float offset = saturation_shape(bias, 1.0f);
        const float drive = static_cast<float>(std::pow(10.0, 36.0 / 20.0));
        for (float x = -2.0f; x <= 2.0f; x += 0.001f) {
            const float w = saturation_shape(x * drive + bias, 1.0f) - offset;
            ASSERT_LE(w, 2.0f / 3.0f - offset + 1e-7f) << x;
            ASSERT_GE(w, -2.0f / 3.0f - offset - 1e-7f) << x;
        }
        EXPECT_EQ(saturation_shape(bias, 1.0f) - offset, 0.0f);
    }
    EXPECT_FLOAT_EQ(saturation_shape(10.0f, 1.0f), 2.0f / 3.0f);
    // Curve 0 is the algebraic sigmoid.
    EXPECT_FLOAT_EQ(saturation_shape(1.0f, 0.0f), 1.0f / std::sqrt(2.0f));
}

// The blend over four lanes gives each lane the one-sample bits, through the
// clip edges, signed zeros, subnormals, huge and non-finite values.
TEST(Saturation, LaneShapeGivesTheOneSampleBits) {
    const float inf = std::numeric_limits<float>::infinity();
    const std::array<float, 16> a = {0.0f,       -0.0f,       1e-41f, -1e-41f, 0.5f,   -0.7f, 1.0f, -1.0f,
                                     1.0000001f, -1.0000001f, 3.0f,   1e20f,   -3e38f, inf,   -inf, std::nanf("")};
    for (const float curve : {0.0f, 0.3f, 1.0f, -2.0f}) {
        for (std::size_t i = 0; i < a.size(); i += 4) {
            const filter::Lanes4 y = saturation_shape(filter::Lanes4{a[i], a[i + 1], a[i + 2], a[i + 3]}, curve);
            for (std::size_t j = 0; j < 4; ++j) {
                EXPECT_EQ(std::bit_cast<std::uint32_t>(y[j]),
                          std::bit_cast<std::uint32_t>(saturation_shape(a[i + j], curve)))
                    << "curve " << curve << " at " << a[i + j];
            }
        }
    }
}

}  // namespace
}  // namespace orrin::fx
