// The side-by-side ladder solve against the one-at-a-time one, bit for bit.
#include "orrin/filter/ladder/core.hpp"

#include "ladder/solver.hpp"
#include "orrin/base/cpu/features.hpp"
#include "orrin/testing/allocation_guard.hpp"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <numbers>
#include <span>
#include <vector>

namespace orrin::filter {
namespace {

using detail::LadderMemo;
using detail::LadderNumerics;
using detail::LadderProblem;
using detail::LadderSolution;

constexpr double kLadderLanesNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kLadderLanesInf = std::numeric_limits<double>::infinity();
// NaNs of both signs with payloads, the last two signalling.
const double kPayloadNaN = std::bit_cast<double>(std::uint64_t{0x7ff80000000a5a5a});
const double kNegativePayloadNaN = std::bit_cast<double>(std::uint64_t{0xfff8000000000123});
const double kSignallingNaN = std::bit_cast<double>(std::uint64_t{0x7ff0000000000001});
const double kNegativeSignallingNaN = std::bit_cast<double>(std::uint64_t{0xfff4000000000000});

template <std::size_t N>
bool same_bits(const std::array<double, N>& a, const std::array<double, N>& b) {
    return std::bit_cast<std::array<std::uint64_t, N>>(a) == std::bit_cast<std::array<std::uint64_t, N>>(b);
}

bool same_bits(double a, double b) { return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b); }

// Solutions and the memo fields a solve writes (and the ones it must leave).
bool same(const LadderSolution& a, const LadderMemo& memo_a, const LadderSolution& b, const LadderMemo& memo_b) {
    return same_bits(a.y, b.y) && same_bits(a.residual, b.residual) && a.iterations == b.iterations &&
           a.converged == b.converged && same_bits(memo_a.y, memo_b.y) && same_bits(memo_a.tanh, memo_b.tanh) &&
           same_bits(memo_a.exp, memo_b.exp) && same_bits(memo_a.gap, memo_b.gap) &&
           memo_a.binary64 == memo_b.binary64 && memo_a.valid == memo_b.valid;
}

// Deterministic loud noise: alternating quiet and very loud stretches.
float noise(std::uint32_t& seed, int n) {
    seed = seed * 1664525u + 1013904223u;
    const float unit = float(seed >> 8) / float(1u << 23) - 1.0f;
    return unit * ((n / 500) % 2 == 0 ? 1.0f : 1000.0f);
}

// The tiers the machine runs, the baseline first.
std::vector<CpuTier> runnable_tiers() {
    std::vector<CpuTier> tiers;
    for (const CpuTier tier : {CpuTier::baseline, CpuTier::avx, CpuTier::avx2, CpuTier::avx512f}) {
        if (tier <= cpu_tier()) tiers.push_back(tier);
    }
    return tiers;
}

// Every tier's lane solve against the baseline's one-loop solve, loop by loop:
// eight loops of their own coefficients (sweeps, resonance up to the top,
// partial and full saturation, solves stopped at the limit) run solve after
// solve with memo and stages carried, in batches of 1 to 8 that put each loop
// in every lane; then single batches, of mixed saturations and of saturation
// 1 in every lane (which takes a form of its own), whose lanes start at (or
// take as x or a state) NaN, infinities, zeros of both signs, subnormals and
// values past tanh's plateau beside ordinary ones.
TEST(LadderKernels, EveryTierSolvesSideBySideToTheBaselineBits) {
    const detail::LadderKernels& baseline = detail::ladder_kernel_tiers().of(CpuTier::baseline);
    for (const CpuTier tier : runnable_tiers()) {
        SCOPED_TRACE(cpu_tier_name(tier));
        const detail::LadderKernels& kernels = detail::ladder_kernel_tiers().of(tier);
        ASSERT_EQ(kernels.tier, tier);
        struct Run {
            detail::LadderLoop loop;
            std::array<double, 4> y{};
            LadderMemo memo{};
            std::uint64_t guards = 0;
        };
        // Reference runs and lane runs.
        std::array<Run, kLadderLanes> want{}, got{};
        std::uint32_t seed = 5;
        std::size_t mismatches = 0;
        std::array<bool, kLadderLanes> at_limit{};
        for (int n = 0; n < 4000; ++n) {
            std::array<LadderProblem, kLadderLanes> problems;
            std::array<LadderMemo*, kLadderLanes> memos;
            for (std::size_t lane = 0; lane < kLadderLanes; ++lane) {
                // Lane 3 sits near the top with full resonance, where solves
                // often stop at the limit.
                const double cutoff =
                    lane == 3 ? 21600.0
                              : (80.0 + 300.0 * double(lane)) * std::exp2(double((n + 97 * int(lane)) % 900) / 150.0);
                for (Run* run : {&want[lane], &got[lane]}) {
                    run->loop.g = std::tan(std::numbers::pi * std::min(cutoff, 21600.0) / 48000.0);
                    run->loop.k = lane == 3 ? 5.0 : 4.0 * double((n + 50 * int(lane)) % 600) / 480.0;
                    run->loop.saturation = lane % 4 == 2 ? 0.35 : lane == 5 ? 0.8 : 1.0;
                }
                double x = lane % 2 == 0 ? 60.0 * double(noise(seed, n)) : std::sin(0.003 * double(n * int(lane + 1)));
                if (lane == 3) x = 16.0 * double(noise(seed, 0));
                if ((n + int(lane)) % 700 == 300) x = n % 1400 < 700 ? 6e7 : 1e-310;
                // A voice reset: the memo no longer matches the start.
                if ((n + 37 * int(lane)) % 250 == 0) want[lane].y = got[lane].y = {};
                problems[lane] = {got[lane].loop, x, got[lane].y};
                memos[lane] = &got[lane].memo;
            }
            // Lanes of this batch size, the last batch perhaps shorter.
            const std::size_t size = 1 + std::size_t(n) % kLadderLanes;
            std::array<LadderSolution, kLadderLanes> solutions;
            for (std::size_t first = 0; first < kLadderLanes; first += size) {
                const std::size_t count = std::min(size, kLadderLanes - first);
                kernels.newton_lanes(std::span(problems).subspan(first, count), std::span(memos).subspan(first, count),
                                     std::span(solutions).subspan(first, count));
            }
            for (std::size_t lane = 0; lane < kLadderLanes; ++lane) {
                Run& w = want[lane];
                Run& g = got[lane];
                const LadderSolution expected =
                    baseline.newton(w.loop, problems[lane].x, w.y, LadderNumerics::Legacy, &w.memo);
                if (!same(expected, w.memo, solutions[lane], g.memo) && mismatches++ < 3) {
                    ADD_FAILURE() << "sample " << n << " lane " << lane;
                }
                at_limit[lane] = at_limit[lane] || expected.iterations == kLadderMaximumIterations;
                for (Run* run : {&w, &g}) {
                    run->y = run == &w ? expected.y : solutions[lane].y;
                    for (std::size_t i = 0; i < 4; ++i) {
                        detail::ladder_stage_update(run->y[i], run->loop.s[i], run->guards, LadderNumerics::Legacy);
                    }
                }
            }
        }
        EXPECT_EQ(mismatches, 0u);
        EXPECT_TRUE(at_limit[3]) << "the fixture no longer reaches the iteration limit";

        // One batch of fresh memos, every tier's lanes against the baseline's
        // one-loop solve: the lanes that differ. A NaN the solve gives is the
        // one quiet NaN, in every build.
        const auto solve_batch = [&](const std::array<LadderProblem, kLadderLanes>& problems) {
            std::array<LadderMemo, kLadderLanes> memo_got{};
            std::array<LadderMemo*, kLadderLanes> memos;
            for (std::size_t lane = 0; lane < kLadderLanes; ++lane) memos[lane] = &memo_got[lane];
            std::array<LadderSolution, kLadderLanes> solutions;
            kernels.newton_lanes(problems, memos, solutions);
            std::vector<std::size_t> differing;
            for (std::size_t lane = 0; lane < kLadderLanes; ++lane) {
                const LadderProblem& p = problems[lane];
                LadderMemo memo_want{};
                const LadderSolution expected =
                    baseline.newton(p.loop, p.x, p.start, LadderNumerics::Legacy, &memo_want);
                for (const double y : expected.y) {
                    if (std::isnan(y)) {
                        EXPECT_TRUE(same_bits(y, kLadderLanesNaN)) << "lane " << lane;
                    }
                }
                if (!same(expected, memo_want, solutions[lane], memo_got[lane])) differing.push_back(lane);
            }
            return differing;
        };
        const double specials[] = {kLadderLanesNaN,
                                   -kLadderLanesNaN,
                                   kPayloadNaN,
                                   kNegativeSignallingNaN,
                                   kLadderLanesInf,
                                   -kLadderLanesInf,
                                   0.0,
                                   -0.0,
                                   4e-320,
                                   -1e-300,
                                   0.75,
                                   -3.0,
                                   25.0,
                                   -1e300};
        mismatches = 0;
        for (const bool unit : {false, true}) {
            for (const double special : specials) {
                for (std::size_t stage = 0; stage < 9; ++stage) {
                    std::array<LadderProblem, kLadderLanes> problems;
                    for (std::size_t lane = 0; lane < kLadderLanes; ++lane) {
                        LadderProblem& p = problems[lane];
                        const double saturation = unit || lane % 3 == 0 ? 1.0 : 0.8;
                        p.loop = {0.1 + 0.05 * double(lane), 3.5, saturation, {0.1, -0.2, 0.05, 0.4}};
                        p.x = lane % 2 == 0 ? 0.5 : -30.0;
                        p.start = {0.2, -0.1, 0.3, -0.6};
                        // Into a start value, x or a state; one lane in three has it.
                        if (lane % 3 == stage % 3)
                            (stage < 4 ? p.start[stage] : stage == 4 ? p.x : p.loop.s[stage - 5]) = special;
                    }
                    for (const std::size_t lane : solve_batch(problems)) {
                        if (mismatches++ < 3) {
                            ADD_FAILURE()
                                << "special " << special << " stage " << stage << " lane " << lane << " unit " << unit;
                        }
                    }
                }
            }
        }
        EXPECT_EQ(mismatches, 0u);

        // NaNs of both signs and payloads meeting in one solve, in the start,
        // x and the states of every lane: which NaN an operation passes on
        // follows its operand order, so a solve gives the one quiet NaN.
        struct NaNCase {
            std::array<double, 4> start;
            double x;
            std::array<double, 4> s;
        };
        const NaNCase nan_cases[] = {
            {{kLadderLanesNaN, -kLadderLanesNaN, kPayloadNaN, kNegativePayloadNaN}, 0.5, {0.1, -0.2, 0.05, 0.4}},
            {{-kLadderLanesNaN, kNegativePayloadNaN, kSignallingNaN, kNegativeSignallingNaN},
             -kLadderLanesNaN,
             {0.1, -0.2, 0.05, 0.4}},
            {{0.2, kNegativePayloadNaN, -0.1, kPayloadNaN}, 0.5, {-kLadderLanesNaN, -0.2, kNegativeSignallingNaN, 0.4}},
            {{-kLadderLanesNaN, 0.2, 0.3, -0.6},
             kNegativePayloadNaN,
             {kSignallingNaN, -kLadderLanesNaN, 0.05, kPayloadNaN}},
        };
        mismatches = 0;
        for (const NaNCase& nan_case : nan_cases) {
            std::array<LadderProblem, kLadderLanes> problems;
            for (std::size_t lane = 0; lane < kLadderLanes; ++lane) {
                problems[lane].loop = {0.1 + 0.05 * double(lane), 3.5, lane % 2 == 0 ? 1.0 : 0.8, nan_case.s};
                problems[lane].x = nan_case.x;
                problems[lane].start = nan_case.start;
            }
            for (const std::size_t lane : solve_batch(problems)) {
                if (mismatches++ < 3) ADD_FAILURE() << "NaN case " << (&nan_case - nan_cases) << " lane " << lane;
            }
        }
        EXPECT_EQ(mismatches, 0u);
    }
}

// What a design shows after a sample.
struct Observed {
    LadderResponse response;
    std::array<double, 4> states, outputs;
    double residual;
    std::uint8_t iterations;
    std::uint64_t unconverged, guards;

    Observed(const LadderDesign& d, const LadderResponse& r)
        : response(r),
          states(d.states()),
          outputs(d.outputs()),
          residual(d.residual()),
          iterations(d.iterations()),
          unconverged(d.unconverged_count()),
          guards(d.guard_count()) {}

    bool operator==(const Observed& o) const {
        return std::memcmp(&response, &o.response, sizeof response) == 0 && same_bits(states, o.states) &&
               same_bits(outputs, o.outputs) && same_bits(residual, o.residual) && iterations == o.iterations &&
               unconverged == o.unconverged && guards == o.guards;
    }
};

// Eight voices of their own settings (the linear case beside partial and full
// saturation, resonance up to the top, one driven into the stage guards, one
// that often stops at the iteration limit), swept, fed loud noise with NaN,
// infinities, huge, subnormal and signed zero inputs; each sample of a voice
// goes to a design processed side by side and to one processed alone.
class Voices {
public:
    Voices() : alone_(kLadderLanes, LadderDesign(48000.0f)), side_by_side_(kLadderLanes, LadderDesign(48000.0f)) {}

    LadderDesign* side_by_side(std::size_t v) { return &side_by_side_[v]; }
    LadderDesign& alone(std::size_t v) { return alone_[v]; }

    // Sample n's parameters on both designs of voice v; its input.
    float tune(int n, std::size_t v) {
        const Voice& voice = kVoices[v];
        // Voices 0 and 4 sweep their cutoff, voice 6 its saturation, with
        // linear stretches after which the memo is stale.
        const float cutoff = v % 4 == 0 ? voice.cutoff * std::exp2(std::sin(0.002f * float(n)) * 3.0f) : voice.cutoff;
        const float saturation = v != 6            ? voice.saturation
                                 : n / 40 % 3 == 0 ? 0.0f
                                                   : 0.5f + 0.5f * std::sin(0.01f * float(n));
        for (LadderDesign* d : {&alone_[v], &side_by_side_[v]})
            d->set(cutoff, voice.resonance, voice.drive, saturation, voice.compensation);
        // Each voice its own noise, whatever order the voices are tuned in.
        std::uint32_t& seed = seeds_[v];
        float input = v == 3 ? 1e6f : v == 1 ? 0.5f * noise(seed, 0) : noise(seed, n + 250 * int(v));
        if ((n + 31 * int(v)) % 97 == 0) input = kSpecials[std::size_t(n / 97 + int(v)) % kSpecials.size()];
        return input;
    }

    // Voice v's side-by-side response to `input` against process of the design
    // alone; with `designs`, the side-by-side design against the lone one too.
    void check(int n, std::size_t v, float input, const LadderResponse& response, bool designs) {
        want_[v] = alone_[v].process(input);
        got_[v] = response;
        if (designs) {
            check_design(n, v);
        } else if (std::memcmp(&want_[v], &response, sizeof response) != 0 && mismatches_++ < 3) {
            ADD_FAILURE() << "sample " << n << " voice " << v;
        }
    }
    // The designs of voice v and their last responses.
    void check_design(int n, std::size_t v) {
        if (!(Observed(alone_[v], want_[v]) == Observed(side_by_side_[v], got_[v])) && mismatches_++ < 3)
            ADD_FAILURE() << "sample " << n << " voice " << v;
    }

    // Between samples: one through process_binary64 now and then, a reset.
    void after(int n) {
        if (n % 17 == 16) {
            alone_[2].process_binary64(0.5);
            side_by_side_[2].process_binary64(0.5);
        }
        if (n % 500 == 499) {
            alone_[7].clear();
            side_by_side_[7].clear();
        }
    }
    static bool after_does_something(int n) { return n % 17 == 16 || n % 500 == 499; }

    void expect_all_same() {
        EXPECT_EQ(mismatches_, 0u);
        EXPECT_GT(alone_[1].unconverged_count(), 0u) << "the fixture no longer reaches the iteration limit";
        EXPECT_GT(alone_[3].guard_count(), 0u) << "the fixture no longer trips the stage guards";
    }

private:
    struct Voice {
        float cutoff, resonance, drive, saturation, compensation;
    };
    static constexpr std::array<Voice, kLadderLanes> kVoices{{
        {1500.0f, 0.8f, 12.0f, 1.0f, 0.0f},
        {21600.0f, 1.25f, 30.0f, 1.0f, 0.0f},
        {300.0f, 0.4f, -6.0f, 0.35f, 0.0f},
        {20.0f, 0.0f, 36.0f, 0.0f, 0.0f},
        {5000.0f, 1.1f, 24.0f, 1.0f, 0.5f},
        {800.0f, 1.25f, 6.0f, 0.0f, 0.2f},
        {12000.0f, 0.7f, 18.0f, 0.6f, 1.0f},
        {60.0f, 1.0f, 30.0f, 1.0f, 0.0f},
    }};
    static constexpr std::array<float, 8> kSpecials{
        float(kLadderLanesNaN), float(kLadderLanesInf), -float(kLadderLanesInf), 1e9f, -1e9f, 1e-40f, 0.0f, -0.0f};
    std::vector<LadderDesign> alone_, side_by_side_;
    std::array<LadderResponse, kLadderLanes> want_{}, got_{};
    std::array<std::uint32_t, kLadderLanes> seeds_{9, 10, 11, 12, 13, 14, 15, 16};
    std::size_t mismatches_ = 0;
};

// Batches of 1 to 8 through process_each against process, with a sample now
// and then through process (which reads the memo process_each left).
template <class ProcessEach>
void check_process_each_against_process(ProcessEach process_each) {
    Voices voices;
    std::array<LadderDesign*, kLadderLanes> batch;
    for (std::size_t v = 0; v < kLadderLanes; ++v) batch[v] = voices.side_by_side(v);
    for (int n = 0; n < 6000; ++n) {
        std::array<float, kLadderLanes> inputs;
        for (std::size_t v = 0; v < kLadderLanes; ++v) inputs[v] = voices.tune(n, v);
        std::array<LadderResponse, kLadderLanes> responses;
        if (n % 13 == 12) {
            for (std::size_t v = 0; v < kLadderLanes; ++v) responses[v] = batch[v]->process(inputs[v]);
        } else {
            const std::size_t size = 1 + std::size_t(n) % kLadderLanes;
            for (std::size_t first = 0; first < kLadderLanes; first += size) {
                const std::size_t count = std::min(size, kLadderLanes - first);
                process_each(std::span(batch).subspan(first, count), std::span(inputs).subspan(first, count),
                             std::span(responses).subspan(first, count));
            }
        }
        for (std::size_t v = 0; v < kLadderLanes; ++v) voices.check(n, v, inputs[v], responses[v], true);
        voices.after(n);
    }
    voices.expect_all_same();
}

// Through every tier's side-by-side entries, the machine's through
// process_each itself.
TEST(LadderDesign, ProcessEachGivesEachDesignTheBitsOfProcess) {
    for (const CpuTier tier : runnable_tiers()) {
        SCOPED_TRACE(cpu_tier_name(tier));
        const detail::LadderKernels& kernels = detail::ladder_kernel_tiers().of(tier);
        check_process_each_against_process([&](std::span<LadderDesign* const> designs, std::span<const float> inputs,
                                               std::span<LadderResponse> responses) {
            if (tier == cpu_tier()) {
                LadderDesign::process_each(designs, inputs, responses);
            } else {
                detail::ladder_process_each(kernels, designs, inputs, responses);
            }
        });
    }
}

// Runs of 1 to 40 samples in batches of 1 to 8 (the saturating voices first,
// so that big batches stay in the lanes; voice 6 turns linear and back inside
// runs), each response against process sample by sample and each design
// against the lone one after its run; between runs a sample through process,
// process_binary64 or a reset.
TEST(LadderDesign, ProcessRunGivesEachDesignTheBitsOfProcess) {
    constexpr std::array<std::size_t, kLadderLanes> kOrder{0, 1, 2, 4, 7, 6, 3, 5};
    for (const CpuTier tier : runnable_tiers()) {
        SCOPED_TRACE(cpu_tier_name(tier));
        const detail::LadderKernels& kernels = detail::ladder_kernel_tiers().of(tier);
        Voices voices;
        std::array<LadderDesign*, kLadderLanes> batch;
        for (std::size_t i = 0; i < kLadderLanes; ++i) batch[i] = voices.side_by_side(kOrder[i]);
        std::size_t runs = 0;
        for (int n = 0; n < 6000;) {
            if (n % 13 == 12) {
                for (const std::size_t v : kOrder) {
                    const float input = voices.tune(n, v);
                    voices.check(n, v, input, voices.side_by_side(v)->process(input), true);
                }
                voices.after(n++);
                continue;
            }
            // Up to the next sample through process or the next event.
            const int length = 1 + int(runs * 7 % 40);
            int end = n + 1;
            while (end < n + length && end % 13 != 12 && !Voices::after_does_something(end - 1)) ++end;
            const std::size_t size = 1 + runs % kLadderLanes;
            for (std::size_t first = 0; first < kLadderLanes; first += size) {
                const std::size_t count = std::min(size, kLadderLanes - first);
                const auto designs = std::span(batch).subspan(first, count);
                std::array<float, kLadderLanes> inputs{};
                const auto tune = [&](std::size_t s, std::span<float> in) noexcept {
                    ASSERT_EQ(in.size(), count);
                    for (std::size_t i = 0; i < count; ++i)
                        in[i] = inputs[i] = voices.tune(n + int(s), kOrder[first + i]);
                };
                const auto take = [&](std::size_t s, std::span<const LadderResponse> responses) noexcept {
                    for (std::size_t i = 0; i < count; ++i)
                        voices.check(n + int(s), kOrder[first + i], inputs[i], responses[i], false);
                };
                if (tier == cpu_tier()) {
                    LadderDesign::process_run(designs, std::size_t(end - n), tune, take);
                } else {
                    detail::ladder_process_run(kernels, designs, std::size_t(end - n), LadderRunOf{tune, take}.calls());
                }
                for (std::size_t i = 0; i < count; ++i) voices.check_design(end - 1, kOrder[first + i]);
            }
            voices.after(end - 1);
            n = end;
            ++runs;
        }
        voices.expect_all_same();
    }
}

TEST(LadderDesign, ProcessEachAndRunDoNotAllocate) {
    std::vector<LadderDesign> designs(kLadderLanes, LadderDesign(48000.0f));
    std::array<LadderDesign*, kLadderLanes> batch;
    for (std::size_t v = 0; v < kLadderLanes; ++v) {
        designs[v].set(400.0f * float(v + 1), 0.9f, 12.0f, v % 3 == 0 ? 0.0f : 1.0f, 0.2f);
        batch[v] = &designs[v];
    }
    std::array<float, kLadderLanes> inputs{};
    std::array<LadderResponse, kLadderLanes> responses;
    orrin::testing::AllocationGuard guard;
    for (int n = 0; n < 256; ++n) {
        for (std::size_t v = 0; v < kLadderLanes; ++v) inputs[v] = 4.0f * std::sin(0.05f * float(n * int(v + 1)));
        LadderDesign::process_each(batch, inputs, responses);
    }
    // A run, its linear designs and all.
    const auto tune = [](std::size_t s, std::span<float> in) noexcept {
        for (std::size_t v = 0; v < in.size(); ++v) in[v] = 4.0f * std::sin(0.05f * float(s * (v + 1)));
    };
    const auto take = [&](std::size_t, std::span<const LadderResponse> r) noexcept { responses[0] = r[0]; };
    LadderDesign::process_run(batch, 256, tune, take);
    LadderDesign::process_run(std::span(batch).subspan(1, 2), 256, tune, take);
}

TEST(LadderDesignDeathTest, ProcessEachRefusesABatchNamingADesignTwice) {
    LadderDesign a(48000.0f), b(48000.0f);
    const std::array<LadderDesign*, 3> batch{&a, &b, &a};
    const std::array<float, 3> inputs{};
    std::array<LadderResponse, 3> responses;
    EXPECT_DEATH(LadderDesign::process_each(batch, inputs, responses), "distinct");
    const auto tune = [](std::size_t, std::span<float>) noexcept {};
    const auto take = [](std::size_t, std::span<const LadderResponse>) noexcept {};
    EXPECT_DEATH(LadderDesign::process_run(batch, 1, tune, take), "distinct");
}

}  // namespace
}  // namespace orrin::filter
