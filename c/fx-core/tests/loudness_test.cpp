/*
 * Exercises the true-peak limiter from three sides: the levels and timing it puts out, the
 * interpolation kernel it measures peaks with, and the bit equality of its faster paths. Peak
 * tests feed whole signals through and measure the delayed output with a separate, finer
 * interpolator. Kernel tests compare each tier's sums with a scalar loop, then side-by-side
 * windows with those sums. Run tests drive a copy of a limiter in uneven pieces beside the
 * original, which steps frame by frame, and compare outputs and state.
 */
#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <numbers>
#include <random>
#include <span>
#include <vector>

#include "loudness/reconstruction_kernels.hpp"
#include "orrin/fx/loudness/reconstruction.hpp"

namespace orrin::fx {
namespace {

constexpr float kLoudnessNaN = std::numeric_limits<float>::quiet_NaN();

// The calls below give settings by position: second the ceiling in dB, fourth the hold in ms,
// sixth the channel link. Reordering the struct's float members would change these tests without a
// compile error.
std::unique_ptr<Limiter> limiter(LimiterSettings settings = {}, float rate = 48000.0f) {
    return std::make_unique<Limiter>(true_peak_limiter_new(settings, rate));
}

std::vector<StereoFrame> run(Limiter& l, const std::vector<float>& left, const std::vector<float>& right) {
    std::vector<StereoFrame> out;
    for (std::size_t i = 0; i < left.size(); ++i) out.push_back(true_peak_limiter_process(l, left[i], right[i]));
    return out;
}

// The largest magnitude of the band-limited signal through `x`, 16 points per
// sample, by a Blackman-Harris windowed sinc of 257 frames either side.
double true_peak(const std::vector<double>& x) {
    constexpr int kHalf = 256;
    constexpr int kPoints = 16;
    // One row of taps per point, built once because they do not depend on the position i. Row p
    // gives the value at i + p/16, so row 0 falls on the samples themselves.
    std::vector<std::vector<double>> taps(kPoints, std::vector<double>(2 * kHalf + 1));
    for (int p = 0; p < kPoints; ++p) {
        for (int m = -kHalf; m <= kHalf; ++m) {
            const double t = static_cast<double>(m) - static_cast<double>(p) / kPoints;
            // At t = 0 the quotient would be 0/0, so its limit is used.
            const double s = t == 0.0 ? 1.0 : std::sin(std::numbers::pi * t) / (std::numbers::pi * t);
            // Dividing by twice 257 rather than twice 256 keeps the fractional points inside the
            // window: the lowest t is -256.9375, which gives u = 0.0625/514, just above 0. At t =
            // 0, u is 0.5 and the four terms add up to 1.
            const double u = (t + kHalf + 1) / (2.0 * (kHalf + 1));
            const double w = 0.35875 - 0.48829 * std::cos(2 * std::numbers::pi * u) +
                             0.14128 * std::cos(4 * std::numbers::pi * u) -
                             0.01168 * std::cos(6 * std::numbers::pi * u);
            taps[p][m + kHalf] = s * w;
        }
    }
    double peak = 0.0;
    const int n = static_cast<int>(x.size());
    // Each pass covers the gap from sample i towards i + 1, so fewer than two samples give 0.
    // Frames beyond either end count as silence.
    for (int i = 0; i + 1 < n; ++i) {
        for (int p = 0; p < kPoints; ++p) {
            double sum = 0.0;
            for (int m = -kHalf; m <= kHalf; ++m) {
                const int j = i + m;
                if (j >= 0 && j < n) sum += x[j] * taps[p][m + kHalf];
            }
            peak = std::max(peak, std::fabs(sum));
        }
    }
    return peak;
}

TEST(TruePeakLimiter, CeilingKeepsItsMargin) {
    // The default ceiling is -1 dB: 10^(-1/20) is 0.891251, and times 0.98078525 it gives
    // 0.874126. The next line shows that factor alone, at 0 dB.
    EXPECT_NEAR(limiter()->ceiling, 0.874126f, 1e-6f);
    EXPECT_EQ(limiter({0.0f, 0.0f})->ceiling, 0.98078525f);
    // Values out of range go to the nearer bound, such as 2000 to 1000 and a 5 dB ceiling to 0.
    // NaN compares false with both bounds, so it needs its own finite result: 0, 0.35 and 1 for
    // the three fields here.
    const LimiterSettings wild =
        limiter_settings_clamp({kLoudnessNaN, 5.0f, 2000.0f, -1.0f, kLoudnessNaN, 2.0f, kLoudnessNaN, -1.0f});
    EXPECT_EQ(wild, (LimiterSettings{0.0f, 0.0f, 1000.0f, 0.0f, 0.35f, 1.0f, 1.0f, 0.0f}));
}

TEST(TruePeakLimiter, OutputStartsAfterItsLatencyAndNeverCarriesNaN) {
    auto l = limiter();
    // The second pass shows that a reset empties the delay: without it, old frames would come out
    // in place of the 384 zero ones. 0.5 is under the ceiling, so it must come out unchanged.
    for (int pass = 0; pass < 2; ++pass) {
        for (int i = 0; i < 384; ++i) ASSERT_EQ(true_peak_limiter_process(*l, 0.5f, -0.5f), (StereoFrame{})) << i;
        EXPECT_EQ(true_peak_limiter_process(*l, 0.5f, -0.5f).left, 0.5f);
        true_peak_limiter_reset(*l);
    }
    // Non-finite input is silence, and silence leaves it at rest after the delay.
    for (int i = 0; i < 800; ++i) {
        const float x = i % 2 == 0 ? kLoudnessNaN : -std::numeric_limits<float>::infinity();
        // The right channel is 1e30 for the first 400 frames and zero after. It is finite, so it
        // is not replaced by silence and the gain alone has to bring it down; the 1.0001 below
        // leaves room for rounding.
        const StereoFrame out = true_peak_limiter_process(*l, x, 1e30f * static_cast<float>(i < 400));
        ASSERT_TRUE(std::isfinite(out.left) && std::isfinite(out.right));
        ASSERT_LE(std::fabs(out.right), l->ceiling * 1.0001f);
    }
    for (int i = 0; i < 384; ++i) true_peak_limiter_process(*l, 0.0f, 0.0f);
    EXPECT_EQ(l->delay_count, 0u);
}

TEST(TruePeakLimiter, HoldsForWholeBlocksAndLinksTheChannels) {
    // 200 ms at 48 kHz is 75 blocks of 2.6667 ms: after the last drop the
    // gain stays through 75 block ends and rises at the next.
    auto held = limiter({0.0f, -1.0f, 75.0f, 200.0f});
    // 100 blocks give indices 0 to 99. The last check reads last_drop + 76, so the final drop has
    // to come by index 23; the loud input fills block 0 only.
    std::vector<float> gains;  // the left gain at each block end
    std::vector<std::uint32_t> holds;
    for (int i = 0; i < 128 * 100; ++i) {
        true_peak_limiter_process(*held, i < 128 ? 1.0f : 0.0f, 0.0f);
        if (i % 128 == 127) {
            gains.push_back(held->previous_gain[0]);
            holds.push_back(held->hold[0]);
        }
    }
    std::size_t last_drop = 0;
    for (std::size_t b = 1; b < gains.size(); ++b) {
        // Overwritten at every fall, so the last one stays. The gain may step down over several
        // blocks, and the hold is counted from the final step.
        if (gains[b] < gains[b - 1]) last_drop = b;
    }
    ASSERT_GT(last_drop, 0u);
    EXPECT_LT(gains[last_drop], 0.9f);
    EXPECT_EQ(holds[last_drop], 75u);
    for (std::size_t b = last_drop + 1; b <= last_drop + 75; ++b) ASSERT_EQ(gains[b], gains[last_drop]) << b;
    EXPECT_GT(gains[last_drop + 76], gains[last_drop]);

    for (const float link : {1.0f, 0.0f}) {
        // The right channel at 0.25 needs no reduction of its own. Any drop in its gain therefore
        // comes from the left channel through the link, and with the link at 0 it must stay at
        // exactly 1.
        auto l = limiter({0.0f, -1.0f, 75.0f, 0.0f, 0.35f, link, 1.0f, 0.65f});
        for (int i = 0; i < 512; ++i) true_peak_limiter_process(*l, 1.0f, 0.25f);
        if (link == 1.0f) {
            EXPECT_EQ(l->previous_gain[0], l->previous_gain[1]);
            EXPECT_LT(l->previous_gain[1], 0.9f);
        } else {
            EXPECT_EQ(l->previous_gain[1], 1.0f);
        }
    }
}

// The output's true peak, measured independently, stays at the ceiling.
TEST(TruePeakLimiter, TruePeakStaysUnderTheCeiling) {
    constexpr float kLoudnessRate = 48000.0f;
    constexpr std::size_t kFrames = 4000;
    std::vector<std::pair<std::string, std::vector<float>>> signals;
    // At 12 kHz there are four samples per cycle, and with the 0.3 phase none exceeds cos(0.3) =
    // 0.955 although the wave reaches 1. A limiter that looked at samples alone would miss that.
    for (const double hz : {997.0, 12000.0, 0.45 * kLoudnessRate}) {
        std::vector<float> s(kFrames);
        for (std::size_t i = 0; i < kFrames; ++i)
            s[i] = static_cast<float>(std::sin(2 * std::numbers::pi * hz * i / kLoudnessRate + 0.3));
        signals.emplace_back("sine " + std::to_string(hz), s);
    }
    std::vector<float> sweep(kFrames), impulses(kFrames, 0.0f), white(kFrames), noise(kFrames);
    double phase = 0.0;
    std::mt19937 random(83);
    std::uniform_real_distribution<float> uniform(-1.0f, 1.0f);
    for (std::size_t i = 0; i < kFrames; ++i) {
        // The frequency rises exponentially from 20 Hz towards 21600 Hz, passing about 657 Hz
        // halfway. Summing the step per frame keeps the phase continuous while the frequency
        // moves.
        phase += 2 * std::numbers::pi * 20.0 * std::pow(0.45 * kLoudnessRate / 20.0, static_cast<double>(i) / kFrames) /
                 kLoudnessRate;
        sweep[i] = static_cast<float>(std::sin(phase));
        white[i] = uniform(random);
        if (i % 700 < 4) impulses[i] = (i % 700) < 2 ? 1.0f : -1.0f;  // +1 +1 -1 -1: a peak between samples
        if (i % 1500 == 333) impulses[i] = 1.0f;
    }
    // The noise band-limited to 0.45 x rate like the sines (a Blackman-windowed
    // sinc of 127 frames either side), at full scale.
    float loudest = 0.0f;
    for (std::size_t i = 0; i < kFrames; ++i) {
        double sum = 0.0;
        for (int m = -127; m <= 127; ++m) {
            const auto j = static_cast<std::ptrdiff_t>(i) + m;
            if (j < 0 || j >= static_cast<std::ptrdiff_t>(kFrames)) continue;
            // 0.9 is twice the cutoff of 0.45 cycles per sample. The centre tap is the formula's
            // limit at m = 0, where the division would be 0/0.
            const double t = 0.9 * m;
            const double h = m == 0 ? 0.9 : 0.9 * std::sin(std::numbers::pi * t) / (std::numbers::pi * t);
            const double w =
                0.42 + 0.5 * std::cos(std::numbers::pi * m / 128.0) + 0.08 * std::cos(2 * std::numbers::pi * m / 128.0);
            sum += white[static_cast<std::size_t>(j)] * h * w;
        }
        noise[i] = static_cast<float>(sum);
        loudest = std::max(loudest, std::fabs(noise[i]));
    }
    // Filtering changes the level, so the largest sample is brought back to magnitude 1; otherwise
    // the noise might hardly reach the ceiling.
    for (float& v : noise) v /= loudest;
    signals.emplace_back("sweep", sweep);
    signals.emplace_back("impulses", impulses);
    signals.emplace_back("noise", noise);
    for (const float ceiling : {-1.0f, -6.0f}) {
        // The limit is the plain dB value, 0.8913 for -1 dB and 0.5012 for -6 dB, not the
        // limiter's own lower ceiling. The gap between them is what the limiter may miss between
        // its phases.
        const double limit = std::pow(10.0, ceiling / 20.0);
        for (const auto& [name, s] : signals) {
            auto l = limiter({0.0f, ceiling});
            // Silence after the signal lets the output end as the limiter made it.
            std::vector<float> left = s, right(s.size());
            for (std::size_t i = 0; i < s.size(); ++i) right[i] = -0.5f * s[i];
            // Of the 1024 silent frames, 384 push the end of the signal out of the delay and the
            // rest let the measuring window run past it.
            left.resize(s.size() + 1024, 0.0f);
            right.resize(s.size() + 1024, 0.0f);
            const std::vector<StereoFrame> out = run(*l, left, right);
            std::vector<double> left_out;  // the louder channel
            for (const StereoFrame& f : out) left_out.push_back(f.left);
            EXPECT_LE(true_peak(left_out), limit) << name << " at " << ceiling;
        }
    }
}

TEST(TruePeakLimiter, KernelIsComputedOncePerProcess) {
    std::vector<std::unique_ptr<Limiter>> many;
    // Five different rates share one kernel, so it cannot depend on the rate. The build count
    // covers the whole process, whichever tests ran earlier.
    for (int i = 0; i < 5; ++i) many.push_back(limiter({}, 8000.0f + 1000.0f * static_cast<float>(i)));
    EXPECT_EQ(reconstruction_kernel_builds(), 1);
    const ReconstructionKernel& k = ensure_reconstruction_kernel();
    EXPECT_EQ(&k, many[0]->kernel);
    EXPECT_EQ(k[64][0], 1.0f);
    // Taps that sum to 1 reproduce a constant input at its own level, so no phase reads steady
    // signals too high or too low.
    for (std::size_t phase = 1; phase < kReconstructionPhases; ++phase) {
        double sum = 0.0;
        for (const auto& row : k) sum += row[phase];
        EXPECT_NEAR(sum, 1.0, 1e-6);
    }
}

// Every tier this processor has gives the scalar sums' bits, for any split
// of the window, over values of both signs from subnormals to 2, zeros and NaN.
TEST(TruePeakLimiter, EveryTierGivesTheScalarSums) {
    const ReconstructionKernel& kernel = ensure_reconstruction_kernel();
    std::mt19937 random(21);
    std::uniform_int_distribution<std::uint32_t> pattern;
    std::array<LimiterFrame, kLimiterHistory> frames{};
    for (LimiterFrame& f : frames) {
        // The mask clears the top exponent bit, which caps the exponent field at 127: magnitudes
        // stay below 2 and no infinity or NaN can arise, while the sign and the subnormals remain.
        for (float& v : f) v = random() % 3 == 0 ? 0.0f : std::bit_cast<float>(pattern(random) & 0xBFFF'FFFFu);
    }
    // Row 5 is inside the windows that start at 0 and 3 and outside those that start at 64 and
    // 129, and it touches stream 1 only. All other sums must match bit for bit.
    frames[5][1] = std::numeric_limits<float>::quiet_NaN();
    for (std::size_t tier = 0; tier < kCpuTierCount; ++tier) {
        const ReconstructionKernels& k = reconstruction_kernel_tiers().of(static_cast<CpuTier>(tier));
        // A table above this processor's tier could use instructions it lacks. The test is on the
        // table's own tier, not on the loop index.
        if (static_cast<std::size_t>(k.tier) > static_cast<std::size_t>(cpu_tier())) continue;
        for (const std::size_t first : {0, 3, 64, 129}) {
            ReconstructionSums got{};
            k.sums(frames.data(), kernel, first, kLimiterHistory, got);
            for (std::size_t stream = 0; stream < 4; ++stream) {
                for (std::size_t phase = 0; phase < kReconstructionPhases; ++phase) {
                    float want = 0.0f;
                    // Float addition depends on order, so the rows are added from first upwards,
                    // and a kernel has to keep that order to give the same bits.
                    for (std::size_t j = first; j < kLimiterHistory; ++j) want += frames[j][stream] * kernel[j][phase];
                    // The sign and payload of a NaN may differ between instruction sets, so only
                    // its being NaN is compared.
                    if (std::isnan(want)) {
                        EXPECT_TRUE(std::isnan(got[stream][phase]));
                    } else {
                        EXPECT_EQ(std::bit_cast<std::uint32_t>(got[stream][phase]), std::bit_cast<std::uint32_t>(want))
                            << tier << " " << first << " " << stream << " " << phase;
                    }
                }
            }
        }
    }
}

// Runs `in` through `frames` a frame at a time and through a copy of it in
// runs cut at every offset within a block; expects the same outputs and
// state, and gives the outputs.
std::vector<StereoFrame> expect_runs_give_frame_bits(Limiter& frames, const std::vector<WideFrame>& in) {
    // The copy is taken before any frame is processed, so both start from the same state. The
    // caller's limiter is advanced as well.
    Limiter runs = frames;
    std::vector<StereoFrame> want(in.size());
    for (std::size_t t = 0; t < in.size(); ++t) {
        // The input is in doubles while the frame step takes floats, so the run path has to narrow
        // its samples in the same way.
        want[t] = true_peak_limiter_process(frames, static_cast<float>(in[t].left), static_cast<float>(in[t].right));
    }
    std::vector<StereoFrame> got(in.size());
    // Run lengths go 1, 2, 3 and so on up to 131, then start again at 1, and the last is cut to
    // what remains. For 3000 frames, 76 runs cover 2926 and a final one takes 74.
    for (std::size_t t = 0, cut = 1; t < in.size(); cut = cut % 131 + 1) {
        const std::size_t n = std::min(cut, in.size() - t);
        true_peak_limiter_process_run(runs, std::span(in).subspan(t, n), std::span(got).subspan(t, n));
        t += n;
    }
    for (std::size_t t = 0; t < in.size(); ++t) {
        EXPECT_EQ(std::bit_cast<std::uint64_t>(got[t]), std::bit_cast<std::uint64_t>(want[t])) << t;
        // Once one frame differs the following ones usually do too, so only the first is reported.
        if (std::bit_cast<std::uint64_t>(got[t]) != std::bit_cast<std::uint64_t>(want[t])) break;
    }
    // Outputs lag by 384 frames, so a fault in the last stretch would show only in the state.
    // Comparing bytes also tells -0 from 0, which == would not.
    EXPECT_EQ(std::memcmp(runs.slots.data(), frames.slots.data(), sizeof runs.slots), 0);
    EXPECT_EQ(std::bit_cast<std::uint64_t>(runs.previous_gain), std::bit_cast<std::uint64_t>(frames.previous_gain));
    EXPECT_EQ(std::bit_cast<std::uint64_t>(runs.program), std::bit_cast<std::uint64_t>(frames.program));
    EXPECT_EQ(runs.hold, frames.hold);
    EXPECT_EQ(std::bit_cast<std::uint32_t>(runs.trim), std::bit_cast<std::uint32_t>(frames.trim));
    EXPECT_EQ(runs.frame, frames.frame);
    EXPECT_EQ(runs.history_index, frames.history_index);
    EXPECT_EQ(runs.history_count, frames.history_count);
    EXPECT_EQ(runs.delay_count, frames.delay_count);
    EXPECT_EQ(std::memcmp(runs.history.data(), frames.history.data(), sizeof runs.history), 0);
    EXPECT_EQ(std::memcmp(runs.delay.data(), frames.delay.data(), sizeof runs.delay), 0);
    return want;
}

// Runs give the frame step's outputs and state on a signal loud enough to be
// limited, with silent stretches, a trim gliding and run cuts falling at
// every offset within a block.
TEST(TruePeakLimiter, RunsGiveTheFrameStepBits) {
    LimiterSettings settings;
    // 3 ms is little more than one 2.6667 ms block, so the gain gets to recover between peaks as
    // well as fall.
    settings.hold_ms = 3.0f;
    Limiter frames = true_peak_limiter_new(settings, 48000.0f);
    settings.input_trim_db = 6.0f;
    // Changing the trim on a limiter that already exists makes it glide during the run; building
    // it with 6 dB would not exercise that.
    true_peak_limiter_update(frames, settings);
    std::mt19937 random(23);
    std::uniform_real_distribution<float> level(-1.5f, 1.5f);
    std::vector<WideFrame> in(3000);
    for (std::size_t t = 0; t < in.size(); ++t) {
        // Frames 700 to 1199 and 2100 to 2599 are silent. 500 frames outlast the 384-frame delay,
        // so it can empty before the signal returns.
        const bool silent = (t / 700) % 2 == 1 && t % 700 < 500;
        in[t] = silent ? WideFrame{} : WideFrame{level(random), level(random) * 0.5f};
    }
    const std::vector<StereoFrame> want = expect_runs_give_frame_bits(frames, in);
    bool limited = false;
    for (std::size_t t = 0; t < in.size(); ++t) {
        limited = limited || std::fabs(want[t].left) < std::fabs(static_cast<float>(in[t > 384 ? t - 384 : 0].left));
    }
    EXPECT_TRUE(limited);
}

// Runs skip the full sums of windows whose bound from their centre stays under
// the ceiling. Around that edge they still give the frame step's bits: bursts
// whose signs follow a phase's taps (the largest peak for their magnitude,
// which the bound meets) at magnitudes either side of ceiling / Σ|h|, a quiet
// tone with one spike far from the centre, and noise at rising levels.
TEST(TruePeakLimiter, RunsNearTheCeilingGiveTheFrameStepBits) {
    const ReconstructionKernel& kernel = ensure_reconstruction_kernel();
    // The limiters below use default settings, so this has to stay equal to the default ceiling or
    // the bursts would no longer straddle it.
    const float ceiling = limiter_ceiling_gain(-1.0f);
    double taps = 0.0;
    for (const auto& row : kernel) taps += std::fabs(row[4]);
    std::vector<WideFrame> bursts;
    for (const double scale : {0.9, 0.97, 0.995, 1.0, 1.005, 1.03, 1.1}) {
        // Each sample takes the sign of its tap, so every product is positive and the sum at phase
        // 4 is magnitude x taps = scale x ceiling. At 0.995 it ends just under the ceiling, at
        // 1.005 just over.
        const double magnitude = scale * ceiling / taps;
        for (std::size_t j = 0; j < kLimiterHistory; ++j) {
            const double v = std::copysign(magnitude, static_cast<double>(kernel[j][4]));
            bursts.push_back({v, -0.5 * v});
        }
        // The silent gap is 300 to 336 frames and depends on the length so far, so that bursts do
        // not all start at the same offset in a block.
        bursts.resize(bursts.size() + 300 + bursts.size() % 37);
    }
    std::vector<WideFrame> spike(2000);
    for (std::size_t t = 0; t < spike.size(); ++t) spike[t].left = spike[t].right = 0.2 * std::sin(0.01 * t);
    // 0.95 is above the 0.874 ceiling while the tone stays within 0.2, so a window with a quiet
    // centre can still hold a loud frame near its edge.
    spike[1000].left = 0.95;
    std::vector<WideFrame> noise(4000);
    std::mt19937 random(24);
    std::uniform_real_distribution<double> sign(-1.0, 1.0);
    for (std::size_t t = 0; t < noise.size(); ++t) {
        // No sample reaches 0.6, so only peaks between samples can cross the ceiling here.
        const double level = 0.6 * static_cast<double>(t) / static_cast<double>(noise.size());
        noise[t] = {level * sign(random), level * sign(random)};
    }
    std::size_t limited = 0;
    const std::array<const std::vector<WideFrame>*, 3> signals = {&bursts, &spike, &noise};
    for (std::size_t n = 0; n < signals.size(); ++n) {
        SCOPED_TRACE(n);
        const std::vector<WideFrame>& in = *signals[n];
        Limiter frames = true_peak_limiter_new({}, 48000.0f);
        const std::vector<StereoFrame> want = expect_runs_give_frame_bits(frames, in);
        // Starting at the delay skips the initial zero output and keeps the index from going below
        // 0. From there a difference from the delayed input means that the gain was reduced.
        for (std::size_t t = kLimiterDelay; t < in.size(); ++t) {
            limited += static_cast<float>(in[t - kLimiterDelay].left) != want[t].left ? 1 : 0;
        }
    }
    EXPECT_GT(limited, 0u);
}

// The side-by-side windows give each window's own two sums, for every split
// a group inside one block has, on every tier.
TEST(TruePeakLimiter, FramesSideBySideGiveEachWindowsSums) {
    constexpr std::size_t F = kReconstructionFrames;
    const ReconstructionKernel& kernel = ensure_reconstruction_kernel();
    std::mt19937 random(22);
    std::uniform_int_distribution<std::uint32_t> pattern;
    // F windows, each starting one frame after the last, need F - 1 frames beyond a single
    // history.
    std::array<LimiterFrame, kLimiterHistory + F - 1> history{};
    for (LimiterFrame& f : history) {
        // The zeros are negative on purpose: a sum that starts at +0 stays +0 when -0 is added,
        // while one that starts from its first product could end as -0.
        for (float& v : f) v = random() % 3 == 0 ? -0.0f : std::bit_cast<float>(pattern(random) & 0xBFFF'FFFFu);
    }
    // Bit patterns are compared because == on floats would take -0 and 0 for equal.
    const auto bits = [](const ReconstructionSums& sums) {
        std::array<std::uint32_t, 4 * kReconstructionPhases> out{};
        for (std::size_t s = 0; s < 4; ++s) {
            for (std::size_t k = 0; k < kReconstructionPhases; ++k) {
                out[s * kReconstructionPhases + k] = std::bit_cast<std::uint32_t>(sums[s][k]);
            }
        }
        return out;
    };
    for (std::size_t tier = 0; tier < kCpuTierCount; ++tier) {
        const ReconstructionKernels& k = reconstruction_kernel_tiers().of(static_cast<CpuTier>(tier));
        if (static_cast<std::size_t>(k.tier) > static_cast<std::size_t>(cpu_tier())) continue;
        // The split is a fixed place in the history, so window i has older - i rows before it.
        // Starting at F leaves even the last window one older row.
        for (std::size_t older = F; older <= kLimiterBlock; ++older) {
            std::array<ReconstructionWindowSums, F> got{};
            k.frames(history.data(), kernel, older, got);
            for (std::size_t i = 0; i < F; ++i) {
                ReconstructionWindowSums want{};
                // The reference is the kernel's own sums, which the scalar test above checks, so
                // agreement here ties the side-by-side path to the scalar result too.
                k.sums(history.data() + i, kernel, 0, older - i, want[0]);
                k.sums(history.data() + i, kernel, older - i, kLimiterHistory, want[1]);
                for (std::size_t part = 0; part < 2; ++part) {
                    EXPECT_EQ(bits(got[i][part]), bits(want[part])) << tier << " " << older << " " << i << " " << part;
                }
            }
        }
    }
}

}  // namespace
}  // namespace orrin::fx
