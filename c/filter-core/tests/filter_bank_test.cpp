/*
 * Tests a bank that splits one input into a low pass, twelve band passes and a high pass, stored
 * in that order. The first tests follow parameters through defaults, clamps, shift and spacing to
 * the effective frequencies and section coefficients. The later ones check that set redesigns only
 * the affected sections and keeps their state, measure the sections with an impulse, and cover bad
 * input, reset, decay and allocation.
 */
#include "orrin/filter/bank/filter_bank.hpp"

#include "orrin/testing/allocation_guard.hpp"
#include "response_probe.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace orrin::filter {
namespace {

constexpr float kFilterBankNaN = std::numeric_limits<float>::quiet_NaN();

// The gain is compared as raw bytes, so even a difference in the last bit counts. Mode and stages
// use their own ==.
bool same_bits(const FilterBankSection& a, const FilterBankSection& b) {
    return std::memcmp(&a.gain, &b.gain, sizeof a.gain) == 0 && a.mode == b.mode && a.stages == b.stages;
}

TEST(FilterBank, DefaultBankAtTheRate) {
    const FilterBank bank(48000.0f);
    const FilterBankParameters defaults{};
    EXPECT_EQ(bank.parameters(), defaults);
    const auto& f = bank.effective_frequencies();
    EXPECT_EQ(f[0], 100.0f);
    // Sections sit one place above their centre, because index 0 is the low pass; centres[11]
    // therefore belongs to section 12, and 13 is the high pass.
    for (std::size_t i = 0; i < kFilterBankBands; ++i) EXPECT_EQ(f[i + 1], defaults.centres[i]);
    EXPECT_EQ(f[13], 7500.0f);
    EXPECT_EQ(bank.sections()[0].mode, FilterBankMode::LowPass);
    EXPECT_EQ(bank.sections()[5].mode, FilterBankMode::BandPass);
    EXPECT_EQ(bank.sections()[13].mode, FilterBankMode::HighPass);
    // The two stages have the Q values of a fourth-order Butterworth filter, 0.5412 and 1.3066,
    // and k holds 1/Q.
    EXPECT_EQ(bank.sections()[0].stages[0].k, 1.0f / 0.5411961f);
    EXPECT_EQ(bank.sections()[0].stages[1].k, 1.0f / 1.306563f);
    // Here 7 is the default width, so the gain depends on the width and must be renewed when that
    // changes.
    EXPECT_EQ(bank.sections()[3].gain, 1.0f / (0.64359426f * 7.0f));

    struct RateCase {
        float rate;
        float expected;
    };
    for (const RateCase c :
         {RateCase{kFilterBankNaN, 48000.0f}, RateCase{100.0f, 8000.0f}, RateCase{4.0e6f, 1536000.0f}}) {
        EXPECT_EQ(FilterBank(c.rate).sample_rate(), c.expected) << c.rate;
    }
    // At 8 kHz the defaults above 3600 Hz are clamped.
    const FilterBank low(8000.0f);
    // 3600 is 0.45 * 8000. The stored parameters are clamped as well, so the requested 7500 is no
    // longer visible in them.
    EXPECT_EQ(low.parameters().high_pass_hz, 3600.0f);
    EXPECT_EQ(low.parameters().centres[11], 3600.0f);
}

TEST(FilterBank, ParameterDefaultsAndClamps) {
    FilterBankParameters p;
    p.centres[0] = kFilterBankNaN;
    p.centres[1] = 5.0f;
    p.centres[2] = 90000.0f;
    p.shift = 500.0f;
    p.width = kFilterBankNaN;
    p.spacing = 0.0f;
    p.low_pass_hz = std::numeric_limits<float>::infinity();
    p.high_pass_hz = -1.0f;
    FilterBank bank(48000.0f);
    bank.set(p);
    const FilterBankParameters& c = bank.parameters();
    // A non-finite centre takes the default of its own band, while a finite one goes to the
    // nearest limit.
    EXPECT_EQ(c.centres[0], 125.0f);
    EXPECT_EQ(c.centres[1], 20.0f);
    EXPECT_EQ(c.centres[2], 21600.0f);
    EXPECT_EQ(c.shift, 192.0f);
    EXPECT_EQ(c.width, 7.0f);
    EXPECT_EQ(c.spacing, 0.25f);
    // Infinity counts as non-finite and gives the default of 100, not the upper limit of 21600.
    EXPECT_EQ(c.low_pass_hz, 100.0f);
    EXPECT_EQ(c.high_pass_hz, 20.0f);

    p = {};
    p.width = 0.1f;
    bank.set(p);
    EXPECT_EQ(bank.parameters().width, 0.5f);
    p.width = 100.0f;
    p.shift = -500.0f;
    bank.set(p);
    EXPECT_EQ(bank.parameters().width, 32.0f);
    EXPECT_EQ(bank.parameters().shift, -192.0f);
    // A shift of -192 semitones is 16 octaves down. Even 7500 / 65536 is about 0.11 Hz, so each
    // frequency ends at the 20 Hz minimum.
    for (const float f : bank.effective_frequencies()) EXPECT_EQ(f, 20.0f);
}

TEST(FilterBank, ShiftAndSpacingMoveTheSections) {
    FilterBank bank(48000.0f);
    FilterBankParameters p;
    p.shift = 12.0f;
    bank.set(p);
    // The shift counts in semitones: 12 doubles each frequency, here 100 to 200.
    EXPECT_EQ(bank.effective_frequencies()[0], 200.0f);
    EXPECT_EQ(bank.effective_frequencies()[1], 250.0f);
    EXPECT_EQ(bank.effective_frequencies()[13], 15000.0f);
    p.shift = 24.0f;
    bank.set(p);
    // Two octaves up would put 7500 at 30000, so the limit applies after the shift.
    EXPECT_EQ(bank.effective_frequencies()[13], 21600.0f);
    EXPECT_EQ(bank.sections()[13].stages[0].cutoff, 21600.0f);

    // Spacing stretches the distances in octaves around 1000 Hz. At 2, one octave below becomes
    // two, so 500 moves to 250, and 2000 moves to 4000.
    p = {};
    p.spacing = 2.0f;
    bank.set(p);
    EXPECT_FLOAT_EQ(bank.effective_frequencies()[5], 250.0f);   // 500 Hz
    EXPECT_EQ(bank.effective_frequencies()[7], 1000.0f);        // stays
    EXPECT_FLOAT_EQ(bank.effective_frequencies()[9], 4000.0f);  // 2000 Hz
    EXPECT_EQ(bank.sections()[9].stages[1].cutoff, bank.effective_frequencies()[9]);
}

TEST(FilterBank, RedesignsOnlyWhatChanged) {
    FilterBank bank(48000.0f);
    // Fills the filter states first; with zero states the check that they survive would prove
    // nothing.
    for (int n = 0; n < 64; ++n) bank.process(std::sin(0.3f * float(n)));
    const auto before = bank.sections();

    FilterBankParameters p;
    p.width = 3.0f;
    bank.set(p);
    // The width matters to the band passes only, so both edge sections must stay as they were.
    EXPECT_TRUE(same_bits(bank.sections()[0], before[0]));
    EXPECT_TRUE(same_bits(bank.sections()[13], before[13]));
    for (std::size_t i = 1; i <= kFilterBankBands; ++i) {
        EXPECT_FALSE(same_bits(bank.sections()[i], before[i])) << i;
        EXPECT_EQ(bank.sections()[i].stages[0].ic1eq, before[i].stages[0].ic1eq) << "states survive a redesign";
    }

    const auto widened = bank.sections();
    p.centres[4] = 640.0f;
    bank.set(p);
    for (std::size_t i = 0; i < kFilterBankSections; ++i) {
        // centres[4] belongs to section 5, so that one alone may differ.
        EXPECT_EQ(same_bits(bank.sections()[i], widened[i]), i != 5) << i;
    }
    const auto moved = bank.sections();
    bank.set(p);
    for (std::size_t i = 0; i < kFilterBankSections; ++i) EXPECT_TRUE(same_bits(bank.sections()[i], moved[i]));
}

// Impulse responses: each band pass peaks at unity on its centre, the edge
// sections are fourth-order Butterworth, 3 dB down at their cutoffs.
TEST(FilterBank, MeasuredSectionResponses) {
    constexpr float kRate = 48000.0f;
    FilterBank bank(kRate);
    std::array<std::vector<double>, kFilterBankSections> h;
    for (auto& v : h) v.reserve(32768);
    for (int n = 0; n < 32768; ++n) {
        // One impulse gives the responses of all the sections at once, since each call returns one
        // output per section.
        const auto out = bank.process(n == 0 ? 1.0f : 0.0f);
        for (std::size_t i = 0; i < kFilterBankSections; ++i) h[i].push_back(out[i]);
    }
    EXPECT_NEAR(probe::magnitude_db(h[0], 100.0, kRate), -3.0103, 0.02);
    EXPECT_NEAR(probe::magnitude_db(h[0], 10.0, kRate), 0.0, 0.02);
    // One octave above the cutoff a fourth-order Butterworth filter is down by 10 * log10(1 +
    // 2^8), about 24.1 dB.
    EXPECT_NEAR(probe::magnitude_db(h[0], 200.0, kRate), -24.1, 0.2);
    EXPECT_NEAR(probe::magnitude_db(h[13], 7500.0, kRate), -3.0103, 0.02);
    EXPECT_NEAR(probe::magnitude_db(h[13], 20000.0, kRate), 0.0, 0.05);
    const FilterBankParameters defaults{};
    for (std::size_t band = 0; band < kFilterBankBands; ++band) {
        const double centre = defaults.centres[band];
        SCOPED_TRACE(centre);
        EXPECT_NEAR(probe::magnitude_db(h[band + 1], centre, kRate), 0.0, 0.02);
        EXPECT_LT(probe::magnitude_db(h[band + 1], centre * 2.0, kRate), -6.0);
        EXPECT_LT(probe::magnitude_db(h[band + 1], centre / 2.0, kRate), -6.0);
    }
}

TEST(FilterBank, InputIsSanitisedAndResetClearsState) {
    FilterBank a(48000.0f);
    FilterBank b(48000.0f);
    // Gives both banks the same history, so the outputs compared below can differ only through the
    // handling of the input.
    for (int n = 0; n < 32; ++n) {
        a.process(float(n % 5));
        b.process(float(n % 5));
    }
    EXPECT_EQ(a.process(kFilterBankNaN), b.process(0.0f));
    // Input is limited to a magnitude of 1e6, so 1e9 must produce exactly what 1e6 does.
    EXPECT_EQ(a.process(1.0e9f), b.process(1.0e6f));

    a.reset();
    for (const auto& section : a.sections()) {
        for (const auto& stage : section.stages) {
            EXPECT_EQ(stage.ic1eq, 0.0f);
            EXPECT_EQ(stage.ic2eq, 0.0f);
        }
    }
    const FilterBank fresh(48000.0f);
    // After a reset the bank must equal a new one at the same rate, so its coefficients are intact
    // and only the signal history is gone.
    for (std::size_t i = 0; i < kFilterBankSections; ++i) EXPECT_TRUE(same_bits(a.sections()[i], fresh.sections()[i]));
}

// Silence after a signal flushes the integrators to exact zero.
TEST(FilterBank, DecayingStatesFlushToZero) {
    FilterBank bank(48000.0f);
    bank.process(1.0f);
    // Four seconds of silence leave the narrow low sections, which ring longest, time to decay.
    for (int n = 0; n < 48000 * 4; ++n) bank.process(0.0f);
    for (const auto& section : bank.sections()) {
        for (const auto& stage : section.stages) {
            EXPECT_EQ(stage.ic1eq, 0.0f);
            EXPECT_EQ(stage.ic2eq, 0.0f);
        }
    }
}

TEST(FilterBank, ProcessAndSetDoNotAllocate) {
    FilterBank bank(48000.0f);
    FilterBankParameters p;
    orrin::testing::AllocationGuard guard;
    for (int n = 0; n < 256; ++n) {
        // The shift differs from the previous step each time after the first, so set has to
        // redesign inside the guard.
        p.shift = float(n % 7);
        bank.set(p);
        bank.process(std::sin(0.2f * float(n)));
    }
}

}  // namespace
}  // namespace orrin::filter
