#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <utility>
#include <vector>

#include "orrin/base/cpu/lanes/transcendental.hpp"
#include "orrin/synth/modular/nodes/additive/partial_adapter.hpp"
#include "orrin/synth/modular/nodes/additive/partial_kernels.hpp"
#include "orrin/synth/modular/nodes/contour/contour_adapter.hpp"
#include "orrin/testing/allocation_guard.hpp"

namespace orrin::synth {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNan = std::numeric_limits<double>::quiet_NaN();

// Equal bits, or both NaN.
bool same(double a, double b) {
    return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b) || (a != a && b != b);
}

// Every tier of this processor against the per-partial scalar form, at
// lengths that leave a tail in every tier: ratios, offsets and phases with
// zeros, signs, NaN, infinities, subnormals, and frequencies that put
// partials inside the fade, above the cut-off and at negative speeds.
// clang-format off
constexpr double kRatios[] = {1.0, 2.0, 0.0, -0.0, -3.5, 41.93, kNan, kInf, -kInf, 4.9e-324, 1e300, 0.4201, 12.0};
constexpr double kOffsets[] = {0.0, 0.07, -0.28, kNan, kInf, 1e16, -0.0, 0.5, 4.9e-324};
constexpr double kPhases[] = {0.0, 0.25, 0.999999999999, -0.0, 0.5, 0.75, 1e-300, 0.1};
// clang-format on

TEST(PartialKernels, EveryTierGivesTheScalarFrameBits) {
    // clang-format off
    const struct { double f0, rate, pm; } frames[] = {
        {440.0, 48000.0, 0.0}, {2489.0, 48000.0, 0.3}, {20160.0, 48000.0, 0.0}, {-21000.0, 48000.0, -2.0},
        {100.0, 1000.0, 1.0}, {kNan, 48000.0, 0.0}, {kInf, 48000.0, 0.0}, {440.0, 0.0, 0.0}, {0.0, 48000.0, kNan},
        {65.4, 96000.0, kInf}, {19200.0, 48000.0, 0.0}, {-21600.0, 48000.0, 0.0}};  // g = 0.4, -0.45 at ratio 1
    // clang-format on
    const CpuTier machine = cpu_tier();
    for (const CpuTier tier : {CpuTier::baseline, CpuTier::avx, CpuTier::avx2, CpuTier::avx512f}) {
        if (tier > machine) continue;
        const PartialKernels& kernels = partial_kernel_tiers().of(tier);
        for (const std::size_t n : {1u, 3u, 4u, 7u, 8u, 9u, 13u, 31u, 64u}) {
            for (const auto& fr : frames) {
                std::vector<double> ratio(n), offset(n), phase(n), step(n, -1.0), fade(n, -1.0), angle(n, -1.0);
                for (std::size_t i = 0; i < n; ++i) {
                    ratio[i] = kRatios[i % std::size(kRatios)];
                    offset[i] = kOffsets[(i * 5) % std::size(kOffsets)];
                    phase[i] = kPhases[(i * 3) % std::size(kPhases)];
                }
                const std::vector<double> before = phase;
                // The elements past n must stay as they were.
                for (std::vector<double>* v : {&phase, &step, &fade, &angle}) v->push_back(7.0);
                kernels.steps({ratio.data(), step.data(), fade.data(), n, fr.f0, fr.rate});
                kernels.phases({ratio.data(), offset.data(), step.data(), phase.data(), angle.data(), n, fr.pm});
                EXPECT_TRUE(phase[n] == 7.0 && step[n] == 7.0 && fade[n] == 7.0 && angle[n] == 7.0);
                for (std::size_t i = 0; i < n; ++i) {
                    const double g = fr.f0 * ratio[i] / fr.rate;
                    const double want_angle = ratio[i] * fr.pm + 2.0 * std::numbers::pi * (before[i] + offset[i]);
                    const bool ok = same(step[i], g) && same(fade[i], partial_fade(g)) &&
                                    same(phase[i], wrap_phase(before[i] + g)) && same(angle[i], want_angle);
                    if (!ok) {
                        ADD_FAILURE() << "tier " << int(tier) << " n " << n << " partial " << i << " f0 " << fr.f0
                                      << " ratio " << ratio[i] << ": step " << step[i] << " fade " << fade[i]
                                      << " phase " << phase[i] << " angle " << angle[i];
                    }
                }
            }
        }
    }
}

// Each tier's phase frames over a run of samples against the scalar frame
// of each sample in turn: partial counts and sample counts that leave a tail
// in every tier, steps that wrap, stand still, run backwards or are not
// finite, phase modulation that moves every sample (NaN and infinite too).
TEST(PartialKernels, EveryTierGivesTheScalarPhaseRunBits) {
    const double steps[] = {0.01, -0.3, 0.45, 0.0, kNan, kInf, 1e-300, 0.999, -0.0, 0.0417, -kInf, 2.5};
    const double pms[] = {0.0, 0.3, -2.0, 1.0, kNan, kInf, -0.0, 1e-310, 7.5};
    const CpuTier machine = cpu_tier();
    for (const CpuTier tier : {CpuTier::baseline, CpuTier::avx, CpuTier::avx2, CpuTier::avx512f}) {
        if (tier > machine) continue;
        const PartialKernels& kernels = partial_kernel_tiers().of(tier);
        for (const std::size_t n : {1u, 3u, 4u, 7u, 8u, 9u, 13u, 31u, 64u}) {
            for (const std::size_t samples : {1u, 3u, 4u, 5u, 8u, 9u, 17u, 64u}) {
                std::vector<double> ratio(n), offset(n), step(n), phase(n), pm(samples);
                for (std::size_t i = 0; i < n; ++i) {
                    ratio[i] = kRatios[i % std::size(kRatios)];
                    offset[i] = kOffsets[(i * 5) % std::size(kOffsets)];
                    phase[i] = kPhases[(i * 3) % std::size(kPhases)];
                    step[i] = steps[(i * 7 + samples) % std::size(steps)];
                }
                for (std::size_t s = 0; s < samples; ++s) pm[s] = pms[(s + n) % std::size(pms)];
                std::vector<double> want_phase = phase, angle(n * samples + 1, -1.0);
                phase.push_back(7.0);  // past the partials and the angles: left as they are
                angle.back() = 7.0;
                kernels.phase_runs(
                    {ratio.data(), offset.data(), step.data(), phase.data(), pm.data(), angle.data(), n, samples});
                EXPECT_TRUE(phase[n] == 7.0 && angle.back() == 7.0);
                for (std::size_t s = 0; s < samples; ++s) {
                    for (std::size_t i = 0; i < n; ++i) {
                        const double want = ratio[i] * pm[s] + 2.0 * std::numbers::pi * (want_phase[i] + offset[i]);
                        want_phase[i] = wrap_phase(want_phase[i] + step[i]);
                        EXPECT_TRUE(same(angle[i * samples + s], want))
                            << "tier " << int(tier) << " n " << n << " samples " << samples << " partial " << i
                            << " sample " << s << ": " << angle[i * samples + s] << " instead of " << want;
                    }
                }
                for (std::size_t i = 0; i < n; ++i) EXPECT_TRUE(same(phase[i], want_phase[i])) << i;
            }
        }
    }
}

// Each tier's sums in lanes of samples against the scalar sum of every sample
// in partial order: sample counts that leave a tail in every tier, sounding
// lists that skip and repeat partials, angles with signs, zeros, subnormals
// and huge values, factors, levels and fades at 0, subnormal and signed; the
// last partials bring NaN and infinite angles, a NaN factor and a NaN level.
TEST(PartialKernels, EveryTierGivesTheScalarSumBits) {
    // clang-format off
    const double angles[] = {0.0, -0.0, 1.0, -2.5, 3.14159, 4.9e-324, -1e-310, 1e6, -7e15, 1e300, 0.785398, 100.25,
                             -33.0, 2.0e-8, 0.1234567};
    const double specials[] = {kNan, kInf, -kInf};
    const float factors[] = {1.0f, 0.5f, 0.0f, -0.25f, 1e-40f, 0.75f, 0.3183099f};
    const double levels[] = {0.4, -0.2, 0.0, 1e-320, 3.5, -0.0, 0.013, 0.0370981, -0.1237};
    const double fades[] = {1.0, 0.5, 0.84375, 0.0, 1e-310, 0.2718281828, 0.90368, 1.0, 0.0429};
    // clang-format on
    constexpr std::size_t kSpecial = 60;
    std::vector<std::uint8_t> finite(40);
    for (std::size_t k = 0; k < finite.size(); ++k) finite[k] = static_cast<std::uint8_t>((k * 3) % kSpecial);
    const std::vector<std::uint8_t> lists[] = {{},
                                               {0},
                                               {0, 1, 2, 3, 4, 5, 6, 7},
                                               {3, 1, 4, 1, 5, 9, 2, 6, 5, 3, 5},
                                               finite,
                                               {63, 0, 62, 10, 11, 12, 40, 61, 42, 60, 44, 45}};
    const CpuTier machine = cpu_tier();
    for (const CpuTier tier : {CpuTier::baseline, CpuTier::avx, CpuTier::avx2, CpuTier::avx512f}) {
        if (tier > machine) continue;
        const PartialKernels& kernels = partial_kernel_tiers().of(tier);
        for (const std::vector<std::uint8_t>& sounding : lists) {
            for (const std::size_t samples : {1u, 3u, 4u, 5u, 8u, 9u, 15u, 16u, 64u}) {
                std::vector<float> factor(kMaxPartials);
                std::vector<double> level(kMaxPartials), fade(kMaxPartials);
                for (std::size_t i = 0; i < kMaxPartials; ++i) {
                    factor[i] = factors[i % std::size(factors)];
                    level[i] = levels[(i * 3) % std::size(levels)];
                    fade[i] = fades[(i * 5) % std::size(fades)];
                }
                factor[61] = std::numeric_limits<float>::quiet_NaN();
                level[62] = kNan;
                std::vector<double> angle(kMaxPartials * samples);
                for (std::size_t j = 0; j < angle.size(); ++j) {
                    angle[j] = j < kSpecial * samples ? angles[(j * 7 + samples) % std::size(angles)]
                                                      : specials[j % std::size(specials)];
                }
                std::vector<double> sum(samples + 1, -1.0);
                sum[samples] = 7.0;  // past the samples: left as it is
                kernels.sums({angle.data(), sounding.data(), factor.data(), level.data(), fade.data(), sum.data(),
                              sounding.size(), samples});
                EXPECT_EQ(sum[samples], 7.0);
                for (std::size_t s = 0; s < samples; ++s) {
                    double want = 0.0;
                    for (std::size_t k = 0; k < sounding.size(); ++k) {
                        const std::size_t i = sounding[k];
                        want += double(factor[i]) * (math::sin(angle[i * samples + s]) * level[i] * fade[i]);
                    }
                    EXPECT_TRUE(same(sum[s], want))
                        << "tier " << int(tier) << " partials " << sounding.size() << " samples " << samples
                        << " sample " << s << ": " << sum[s] << " instead of " << want;
                }
            }
        }
    }
}

// The node's frame as it was before the lanes: each partial's phase, envelope
// step and fade in turn, its sine and its term in partial order.
float per_partial_frame(AdditiveState& s, std::span<const float> in, std::span<const float> p, bool changed,
                        float rate) {
    PartialBank& bank = s.bank;
    const double f0 = node_pitch_frequency(bank.pitch_cache, in, p);
    const double pm = double(p[4]) * double(in[3]);
    const std::size_t n = partial_count(bank, p, kAdditiveFirstPartial);
    double sum = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        const auto rows = p.subspan(kAdditiveFirstPartial + kPartialRows * i, kPartialRows);
        const double ratio = rows[0];
        const double g = f0 * ratio / double(rate);
        const double phase = bank.phases[i];
        bank.phases[i] = wrap_phase(phase + g);
        const double level = contour_adapter_level(bank.envelopes[i], bank.cache(),
                                                   rows.subspan(kPartialEnvelopeRow, 10), changed, in[4]);
        const float amount = rows[3];
        const float e = amount == 0.0f ? 1.0f : static_cast<float>(level) * amount + (1.0f - amount);
        const double fade = partial_fade(g);
        const double partial_level = rows[1];
        if (partial_level == 0.0 || fade == 0.0) continue;
        const double x = ratio * pm + 2.0 * std::numbers::pi * (phase + double(rows[2]));
        sum += double(e) * (math::sin(x) * partial_level * fade);
    }
    return static_cast<float>(double(p[3]) * sum);
}

// The node's parameters for `count` partials, all 0 but the frequency
// ratio 1, the level 0.5 and the phase modulation index 0.25.
std::vector<float> modulated_parameters(std::size_t count) {
    std::vector<float> p(kAdditiveFirstPartial + kPartialRows * count, 0.0f);
    p[0] = 1.0f;
    p[3] = 0.5f;
    p[4] = 0.25f;
    return p;
}

// Every output's bits (the first that differs), then every partial's phase
// and envelope.
void expect_same_frames(const std::vector<float>& got, const std::vector<float>& want, const AdditiveState& a,
                        const AdditiveState& b) {
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t t = 0; t < got.size(); ++t) {
        if (std::bit_cast<std::uint32_t>(got[t]) != std::bit_cast<std::uint32_t>(want[t])) {
            ADD_FAILURE() << "frame " << t << ": " << got[t] << " instead of " << want[t];
            break;
        }
    }
    ASSERT_EQ(a.bank.phases.size(), b.bank.phases.size());
    for (std::size_t i = 0; i < a.bank.phases.size(); ++i) {
        EXPECT_TRUE(same(a.bank.phases[i], b.bank.phases[i])) << i;
        const ContourState& x = a.bank.envelopes[i];
        const ContourState& y = b.bank.envelopes[i];
        EXPECT_TRUE(same(x.level, y.level) && x.stage == y.stage && x.counter == y.counter &&
                    x.gate_high == y.gate_high)
            << i;
    }
}

// Thirty-two partials with zero, negative and (for a while) NaN levels and
// a level that goes to zero and back, partials that cross the cut-off as the
// pitch moves or a ratio changes, envelopes off, on and half on with short
// stages, a gate that rises and falls, a note start and a reset while
// sustaining, settings flagged with and without a change, NaN and infinite
// pitches: every output and every partial's phase and envelope keep the
// per-partial bits, and no frame allocates.
TEST(AdditiveAdapter, LanesKeepThePerPartialFrameBits) {
    constexpr std::size_t kCount = 32;
    constexpr float kRate = 48000.0f;
    std::vector<float> p = modulated_parameters(kCount);
    for (std::size_t i = 0; i < kCount; ++i) {
        float* row = p.data() + kAdditiveFirstPartial + kPartialRows * i;
        const float k = static_cast<float>(i + 1);
        row[0] = std::sqrt(k * 0.0007f * k + 1.0f) * k;
        row[1] = i % 7 == 3 ? 0.0f : 0.4f / k;
        if (i % 5 == 4) row[1] = -row[1];
        row[2] = static_cast<float>(i % 5) * 0.07f;
        row[3] = i % 3 == 0 ? 0.0f : (i % 3 == 1 ? 1.0f : 0.5f);
        row[4 + 0] = i % 4 == 0 ? 0.0f : 0.1f;  // delay, ms
        row[4 + 1] = 0.2f + 0.05f * k;          // attack
        row[4 + 3] = 0.5f;                      // decay
        row[4 + 4] = 0.6f;                      // sustain
        row[4 + 5] = 0.3f;                      // release
        row[4 + 6] = i % 2 == 0 ? 2.0f : 0.0f;  // attack curvature
        row[4 + 9] = i % 2 == 0 ? 1.0f : 0.0f;  // reset level on the gate
    }
    for (const bool shared : {false, true}) {
        AdditiveState lanes = AdditiveState::create(kCount, shared, p, kRate);
        AdditiveState reference = AdditiveState::create(kCount, shared, p, kRate);
        std::array<float, 5> in{220.0f, 0.0f, 0.0f, 0.0f, 1.0f};
        std::vector<float> got(4000), want(4000);
        float nan_level = std::numeric_limits<float>::quiet_NaN();
        float zero_level = 0.0f;
        for (std::size_t t = 0; t < got.size(); ++t) {
            // The pitch holds for four frames at a time and sweeps every
            // partial through the cut-off and back.
            in[0] = t % 1000 == 500   ? std::numeric_limits<float>::quiet_NaN()
                    : t % 1000 == 501 ? std::numeric_limits<float>::infinity()
                                      : 20.0f + static_cast<float>((t / 4) % 250) * 36.0f;
            in[3] = static_cast<float>(t % 11) * 0.1f;
            in[4] = (t / 300) % 2 == 0 ? 1.0f : 0.0f;
            // Flagged on every third frame too, as a modulated node is, settings held.
            const bool changed =
                t % 3 == 0 || t % 700 == 650 || t == 2009 || t == 2021 || t == 2100 || t == 2200 || t == 3001;
            if (t == 3001) p[kAdditiveFirstPartial + kPartialRows * 5] *= 1.5f;  // a ratio, the pitch held
            if (t % 700 == 650) {
                for (std::size_t i = 0; i < kCount; ++i) {
                    float& sustain = p[kAdditiveFirstPartial + kPartialRows * i + 4 + 4];
                    sustain = sustain == 0.6f ? 0.3f : 0.6f;
                }
            }
            if (t == 2100 || t == 2200) std::swap(p[kAdditiveFirstPartial + 1], nan_level);
            if (t == 2009 || t == 2021) std::swap(p[kAdditiveFirstPartial + kPartialRows * 6 + 1], zero_level);
            if (t == 1390) {
                additive_note_start(lanes, p);
                additive_note_start(reference, p);
            }
            if (t == 2591) {
                additive_reset(lanes, p);
                additive_reset(reference, p);
            }
            {
                testing::AllocationGuard guard;
                got[t] = additive_step(lanes, in, p, changed, kRate);
                EXPECT_EQ(guard.counts().allocations, 0u);
            }
            want[t] = per_partial_frame(reference, in, p, changed, kRate);
        }
        expect_same_frames(got, want, lanes, reference);
    }
}

// Rows rewritten without the changed flag (as a checkpoint restore or any
// other writer may) while every envelope sustains: the frames after each
// change keep the per-partial bits, so nothing held from the rows before
// (factors, offsets, ratios, levels) outlives them.
TEST(AdditiveAdapter, UnflaggedRowChangesReachTheNextFrame) {
    constexpr std::size_t kCount = 32;
    constexpr float kRate = 48000.0f;
    struct Change {
        const char* what;
        std::size_t partial, row;
        float value;
    };
    // clang-format off
    const Change changes[] = {
        {"envelope amount", 4, 3, 0.25f},
        {"envelope amount to 0", 5, 3, 0.0f},
        {"phase offset", 7, 2, 0.5f},
        {"level", 9, 1, 0.1f},
        {"level to 0", 10, 1, 0.0f},
        {"ratio", 2, 0, 2.5f},
    };
    // clang-format on
    for (const Change& change : changes) {
        std::vector<float> p(kAdditiveFirstPartial + kPartialRows * kCount, 0.0f);
        p[0] = 1.0f;
        p[3] = 0.5f;
        for (std::size_t i = 0; i < kCount; ++i) {
            float* row = p.data() + kAdditiveFirstPartial + kPartialRows * i;
            const float k = static_cast<float>(i + 1);
            row[0] = k;
            row[1] = 0.4f / k;
            row[2] = static_cast<float>(i % 5) * 0.07f;
            row[3] = i % 2 == 0 ? 1.0f : 0.5f;
            row[4 + 1] = 0.1f;  // attack, ms
            row[4 + 3] = 0.2f;  // decay
            row[4 + 4] = 0.6f;  // sustain
        }
        AdditiveState lanes = AdditiveState::create(kCount, false, p, kRate);
        AdditiveState reference = AdditiveState::create(kCount, false, p, kRate);
        additive_note_start(lanes, p);
        additive_note_start(reference, p);
        const std::array<float, 5> in{220.0f, 0.0f, 0.0f, 0.0f, 1.0f};
        for (std::size_t t = 0; t < 400; ++t) {
            if (t == 200) p[kAdditiveFirstPartial + kPartialRows * change.partial + change.row] = change.value;
            const float got = additive_step(lanes, in, p, t == 0, kRate);
            const float want = per_partial_frame(reference, in, p, t == 0, kRate);
            if (std::bit_cast<std::uint32_t>(got) != std::bit_cast<std::uint32_t>(want)) {
                ADD_FAILURE() << change.what << ", frame " << t << ": " << got << " instead of " << want;
                break;
            }
        }
        EXPECT_EQ(lanes.bank.envelopes[0].stage, ContourStage::sustain) << change.what;
    }
}

// Runs of every length from 1 to past the run's capacity against
// additive_step sample by sample: the pitch holds for a while, then moves
// (sweeping partials across the cut-off), the phase modulation moves every
// sample, the gate toggles inside runs, changes are flagged inside runs (a
// parameter written just before its sample, as the controls' update writes
// it), rows are written unflagged between runs (ratio, envelope amount,
// phase offset, a level to 0, to NaN and back), and notes start and reset
// between runs; with envelope amounts on some partials, and with every amount
// 0 (the envelopes stepping inside runs) until one is written. Every output
// and the final phases and envelopes keep the step's bits, and no run
// allocates.
TEST(AdditiveAdapter, RunsKeepTheStepBitsOfEverySample) {
    // 64 partials split a run of 64 samples into chunks of angles.
    const struct {
        bool amounts;
        std::size_t count;
    } cases[] = {{true, 32}, {false, 32}, {true, 64}};
    for (const auto& c : cases) {
        const bool amounts = c.amounts;
        const std::size_t count = c.count;
        SCOPED_TRACE(amounts ? "envelope amounts" : "envelope amounts 0 until run 43");
        SCOPED_TRACE(count);
        constexpr float kRate = 48000.0f;
        std::vector<float> p = modulated_parameters(count);
        const auto at = [&](std::size_t partial, std::size_t row) -> float& {
            return p[kAdditiveFirstPartial + kPartialRows * partial + row];
        };
        for (std::size_t i = 0; i < count; ++i) {
            const float k = static_cast<float>(i + 1);
            at(i, 0) = std::sqrt(k * 0.0007f * k + 1.0f) * k;
            at(i, 1) = i % 7 == 2 ? 0.0f : (i % 5 == 4 ? -0.4f : 0.4f) / k;
            at(i, 2) = static_cast<float>(i % 5) * 0.07f;
            at(i, 3) = !amounts || i % 3 == 0 ? 0.0f : (i % 3 == 1 ? 1.0f : 0.5f);
            at(i, 4 + 1) = 0.1f + 0.02f * k;  // attack, ms
            at(i, 4 + 3) = 2.0f;              // decay
            at(i, 4 + 4) = 0.6f;              // sustain
            at(i, 4 + 5) = 1.5f;              // release
        }
        // Written between runs, unflagged: partial, row, value.
        const struct {
            std::size_t partial, row;
            float value;
        } writes[] = {
            {2, 0, 2.5f},   {4, 3, 0.25f}, {7, 2, 0.5f}, {10, 1, 0.0f}, {0, 1, std::numeric_limits<float>::quiet_NaN()},
            {10, 1, 0.04f}, {0, 1, 0.4f},  {5, 3, 0.0f}, {2, 0, 3.0f}};
        const std::size_t lengths[] = {1, 64, 2, 7, 65, 8, 9, 16, 130, 17, 31, 63, 3, 100, 5, 64, 64, 40};
        AdditiveState runs = AdditiveState::create(count, false, p, kRate);
        AdditiveState reference = AdditiveState::create(count, false, p, kRate);
        additive_note_start(runs, p);
        additive_note_start(reference, p);
        std::array<float, 5> in{220.0f, 0.0f, 0.0f, 0.0f, 1.0f};
        const auto inputs_of = [&](std::size_t t) {
            in[0] = t % 2000 == 1500 ? std::numeric_limits<float>::quiet_NaN()
                                     : 110.0f + static_cast<float>((t / 90) % 12) * 260.0f;
            in[3] = static_cast<float>(t % 13) * 0.07f;
            in[4] = (t / 237) % 3 == 2 ? 0.0f : 1.0f;
        };
        // Flagged inside runs: a sustain and the output level move with the flag.
        const auto flag = [&](std::size_t t) {
            if (t % 211 != 100 && t % 331 != 7) return false;
            at(t % count, 4 + 4) = t % 2 == 0 ? 0.5f : 0.6f;
            p[3] = 0.5f + 0.125f * static_cast<float>(t % 3);
            return true;
        };
        std::vector<float> got, want;
        std::size_t t = 0;
        for (std::size_t r = 0; r < 3 * std::size(lengths); ++r) {
            if (r % 4 == 3) {
                const auto& w = writes[(r / 4) % std::size(writes)];
                if (amounts || w.row != 3 || r >= 43) at(w.partial, w.row) = w.value;
            }
            if (r == 20) {
                additive_note_start(runs, p);
                additive_note_start(reference, p);
            }
            if (r == 41) {
                additive_reset(runs, p);
                additive_reset(reference, p);
            }
            const std::size_t length = lengths[r % std::size(lengths)];
            const std::size_t from = got.size();
            got.resize(from + length);
            want.resize(from + length);
            testing::AllocationGuard guard;
            AdditiveRun run(runs, p, kRate);
            for (std::size_t s = from; s < from + length; ++s, ++t) {
                inputs_of(t);
                const bool changed = flag(t);
                run.push(in, changed, &got[s]);
                want[s] = additive_step(reference, in, p, changed, kRate);
            }
            run.finish();
            EXPECT_EQ(guard.counts().allocations, 0u);
        }
        expect_same_frames(got, want, runs, reference);
    }
}

}  // namespace
}  // namespace orrin::synth
