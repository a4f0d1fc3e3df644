/*
 * Checks the partial bank, the additive and spectral morph nodes and the sample player against
 * small cases whose results can be worked out by hand. Each node test builds a parameter vector
 * and a state, then steps the state with an input array. Phases and envelopes live in the state
 * between steps, while parameters are passed in again on each call, so a test can change them
 * midway.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <vector>

#include "orrin/synth/modular/nodes/adapters/sample.hpp"
#include "orrin/synth/modular/nodes/adapters/spectral.hpp"
#include "orrin/synth/modular/nodes/additive/partial_adapter.hpp"

namespace orrin::synth {
namespace {

constexpr float kNanF = std::numeric_limits<float>::quiet_NaN();
// At 1000 Hz a partial's phase step g is its frequency over 1000: 100 Hz moves it 0.1 cycle per
// frame.
constexpr float kRate = 1000.0f;

// Node parameters with `partials` partials from `first`: frequency ratio 1,
// level 1, each partial of ratio 1, level 1 and no envelope.
std::vector<float> partial_parameters(std::size_t first, std::size_t partials) {
    std::vector<float> p(first + kPartialRows * partials, 0.0f);
    p[0] = 1.0f;
    p[3] = 1.0f;
    for (std::size_t i = 0; i < partials; ++i) {
        float* row = p.data() + first + kPartialRows * i;
        row[0] = 1.0f;
        row[1] = 1.0f;
        // Envelope settings start at row 4. Row 3, the envelope amount, stays 0, so these times do
        // not shape the output until a test raises it.
        row[4 + 1] = 5.0f;    // attack
        row[4 + 3] = 150.0f;  // decay
        row[4 + 4] = 0.7f;    // sustain
        row[4 + 5] = 250.0f;  // release
    }
    return p;
}

TEST(PartialBank, FadeTowardsTheBandLimit) {
    // The fade is 1 up to |g| = 0.4 and 0 from 0.45. At 0.42 the remaining share is 0.03 / 0.05 =
    // 0.6, and 3 x 0.36 - 2 x 0.216 = 0.648. A NaN step gives 0, which silences the partial.
    const struct {
        double g, w;
    } cases[] = {{0.1, 1.0}, {-0.4, 1.0}, {0.42, 0.648}, {-0.42, 0.648}, {0.45, 0.0}, {0.7, 0.0}, {NAN, 0.0}};
    for (const auto& c : cases) EXPECT_NEAR(partial_fade(c.g), c.w, 1e-12) << c.g;
}

TEST(PartialBank, StartPhasesWrapTheRatioProduct) {
    auto p = partial_parameters(0, 3);
    p[0] = 3.0f;
    p[kPartialRows] = -1.0f;
    p[2 * kPartialRows] = 0.1f;
    PartialBank bank = PartialBank::create(3, false, p, kRate);
    // Each start phase is ratio x 0.25 wrapped into one cycle: 3 gives 0.75, and -1 gives -0.25,
    // which wraps to 0.75 as well.
    bank.set_phases(p, 0.25f);
    EXPECT_EQ(bank.phases[0], 0.75);
    EXPECT_EQ(bank.phases[1], 0.75);
    EXPECT_EQ(bank.phases[2], double(0.1f) * 0.25);
}

TEST(AdditiveAdapter, PartialAtTheLimitIsSilentWhileItsPhaseRuns) {
    auto p = partial_parameters(kAdditiveFirstPartial, 1);
    AdditiveState s = AdditiveState::create(1, true, p, kRate);
    std::array<float, 5> in{450.0f, 0, 0, 0, 0};  // g = 0.45
    EXPECT_EQ(additive_step(s, in, p, false, kRate), 0.0f);
    // A frame reads the phase before advancing it, so the next frame's sine sits at the 0.45
    // reached here, not at 0.45 + 0.42.
    EXPECT_NEAR(s.bank.phases[0], 0.45, 1e-12);
    in[0] = 420.0f;  // g = 0.42: sin(2π · 0.45) · 0.648
    EXPECT_NEAR(additive_step(s, in, p, false, kRate), std::sin(2.0 * M_PI * 0.45) * 0.648, 1e-6);
}

TEST(AdditiveAdapter, EnvelopeAmountBlendsTheLevelIn) {
    auto p = partial_parameters(kAdditiveFirstPartial, 1);
    p[5] = 0.25f;  // note start phase: sin(π/2) = 1 on the first frame
    std::array<float, 5> in{100.0f, 0, 0, 0, 0};
    // The gain is level x amount + (1 - amount). The gate input stays low, so the level is 0 and
    // an amount of 0.25 leaves 0.75.
    const struct {
        float amount, expected;
    } cases[] = {{0.0f, 1.0f}, {1.0f, 0.0f}, {0.25f, 0.75f}};  // the idle envelope's level is 0
    for (const auto& c : cases) {
        p[kAdditiveFirstPartial + 3] = c.amount;
        AdditiveState s = AdditiveState::create(1, false, p, kRate);
        EXPECT_FLOAT_EQ(additive_step(s, in, p, false, kRate), c.expected) << c.amount;
    }
}

TEST(AdditiveAdapter, NoteStartRestartsEnvelopesAndPhasesWhenAsked) {
    auto p = partial_parameters(kAdditiveFirstPartial, 1);
    p[5] = 0.25f;
    p[kAdditiveFirstPartial + 3] = 1.0f;  // the envelope alone
    AdditiveState s = AdditiveState::create(1, false, p, kRate);
    std::array<float, 5> in{100.0f, 0, 0, 0, 0};
    for (int i = 0; i < 7; ++i) additive_step(s, in, p, false, kRate);
    additive_note_start(s, p);  // row 6 low: the phase runs on
    // Seven frames of 0.1 from the start phase 0.25 reach 0.95, just short of a wrap.
    EXPECT_NEAR(s.bank.phases[0], 0.95, 1e-9);
    EXPECT_EQ(s.bank.envelopes[0].stage, ContourStage::delay);
    // With p[6] high, a note start also puts the phase back to ratio x p[5] = 0.25.
    p[6] = 1.0f;
    additive_note_start(s, p);
    EXPECT_EQ(s.bank.phases[0], 0.25);
    additive_reset(s, p);
    EXPECT_EQ(s.bank.envelopes[0].stage, ContourStage::idle);
}

// A spectral morph node over `frames` with one partial, morph by parameter.
struct Morph {
    std::vector<float> p = partial_parameters(kSpectralFirstPartial, 1);
    std::array<float, 6> in{100.0f, 0, 0, 0, 0, 0};
    // Must stay declared after p: members are initialised in declaration order, and make() reads p
    // while building the state.
    SpectralMorphState state;

    Morph(std::vector<std::vector<SpectralPartial>> frames, float morph,
          MorphInterpolation interpolation = MorphInterpolation::Polar)
        : state(make(std::move(frames), interpolation)) {
        // Written after the state exists, so create sees zeros in these entries; the values take
        // effect through the p handed to each step.
        p[7] = morph;
        p[9] = 0.0f;   // scan start
        p[10] = 1.0f;  // scan end
    }
    SpectralMorphState make(std::vector<std::vector<SpectralPartial>> frames, MorphInterpolation interpolation) {
        PreparedSpectrumHandle spectrum(std::nullopt, PreparedSpectrum::build(frames));
        return SpectralMorphState::create(1, false, std::move(spectrum), interpolation, p, kRate);
    }
    // Continues from the current state, so a second call would not repeat the first; the
    // comparisons below use fresh objects.
    std::vector<float> run(int frames) {
        std::vector<float> out;
        for (int i = 0; i < frames; ++i) out.push_back(spectral_morph_step(state, in, p, false, kRate));
        return out;
    }
};

const std::vector<SpectralPartial> kLow{{1.0f, 1.0f, 0.1f}};
const std::vector<SpectralPartial> kHigh{{2.0f, 0.5f, 0.3f}};

TEST(SpectralMorphAdapter, ScanEndsSelectOneFrame) {
    // The vectors are compared exactly, so at morph 1 no trace of kLow may remain in the output.
    EXPECT_EQ(Morph({kLow, kHigh}, 1.0f).run(40), Morph({kHigh}, 0.0f).run(40));
    Morph cv({kLow, kHigh}, 0.2f);
    // The CV moves the morph to 0.2 - 1 x 1 = -0.8, which is held at 0 and selects the first
    // frame.
    cv.p[8] = -1.0f;  // CV amount
    cv.in[5] = 1.0f;
    EXPECT_EQ(cv.run(40), Morph({kLow}, 0.0f).run(40));
}

TEST(SpectralMorphAdapter, CartesianCancelsOppositePhasesWherePolarKeepsTheLevel) {
    const std::vector<SpectralPartial> a{{1.0f, 1.0f, 0.0f}}, b{{1.0f, 1.0f, 0.5f}};
    float polar = 0.0f;
    for (float v : Morph({a, b}, 0.5f, MorphInterpolation::Polar).run(20)) polar = std::max(polar, std::fabs(v));
    // At ten samples per cycle, a full-level sine peaks at no less than cos(18°) = 0.951 whatever
    // its phase, so passing 0.95 shows that the level was kept. In Cartesian form the two partials
    // are opposite vectors whose midpoint is 0.
    EXPECT_GT(polar, 0.95f);
    for (float v : Morph({a, b}, 0.5f, MorphInterpolation::Cartesian).run(20)) EXPECT_NEAR(v, 0.0f, 1e-12);
}

PreparedSampleHandle ramp_sample(std::size_t frames) {
    std::vector<float> left(frames);
    for (std::size_t i = 0; i < frames; ++i) left[i] = float(i) / float(frames);
    auto data = SampleData::from_channels(left, left, 48000);
    auto prepared = PreparedSample::create(std::move(*data), SampleEdge::Clamp, SampleReduction::OrderedF64);
    return std::move(*prepared);
}

TEST(SampleAdapter, ChoiceRowsAndSeedSaturate) {
    // Stored floats are truncated, then held to the valid choices: 1.9 gives 1, 7 gives 2, and
    // negative values and NaN give 0.
    const struct {
        float stored;
        std::uint8_t mode;
    } modes[] = {{1.9f, 1}, {7.0f, 2}, {2.0f, 2}, {kNanF, 0}, {-1.0f, 0}, {0.9f, 0}};
    for (const auto& c : modes) EXPECT_EQ(sample_loop_mode_from(c.stored), c.mode) << c.stored;

    std::vector<float> p(27, 0.0f);
    p[18] = 9.5f;
    p[24] = 1.7f;
    p[25] = -5.0f;
    auto s = granular_settings_from(p);
    EXPECT_EQ(s.random_seed, 0u);
    EXPECT_EQ(s.grain_window_shape, 3);
    EXPECT_EQ(s.grain_boundary_mode, 1);
    // 5e9 exceeds the largest 32-bit value and 300 exceeds 8 bits. Both must be limited before the
    // conversion, because converting an out-of-range float to an integer is undefined in C++.
    p[25] = 5e9f;
    p[24] = 300.0f;
    s = granular_settings_from(p);
    EXPECT_EQ(s.random_seed, 4294967295u);
    EXPECT_EQ(s.grain_boundary_mode, 2);
}

TEST(SampleAdapter, SpeedIsHeldToFour) {
    auto play = [](float speed) {
        // The pitch input matches the 440 given here and both rates are 48000, so speed alone
        // separates the runs. At speed 4, a hundred steps cover about 400 of the 4096 frames, well
        // before the region end.
        SamplePlayerState s = SamplePlayerState::create(ramp_sample(4096), 48000, 440.0f, 48000.0f);
        std::vector<float> p(15, 0.0f);
        p[0] = 1.0f;
        p[3] = 1.0f;
        p[4] = speed;
        p[6] = 1.0f;                                                        // region end
        std::array<float, 10> in{440.0f, 0, 0, 0, 0, 1.0f, 0, 0, 1.0f, 0};  // gate high, gain 1
        std::array<float, 4> out{};
        std::vector<float> positions;
        for (int i = 0; i < 100; ++i) {
            sample_player_step(s, in, p, out, 48000.0f);
            positions.push_back(out[2]);
        }
        return positions;
    };
    const auto fast = play(10.0f);
    // A player that ignored speed or stood still would pass this check too; the next two rule that
    // out.
    EXPECT_EQ(fast, play(4.0f));
    EXPECT_NE(fast, play(3.0f));
    EXPECT_GT(fast.back(), 0.0f);
}

}  // namespace
}  // namespace orrin::synth
