// The oversampled oscillator path: interpolation weights and panels, the packed
// sine table and its kernel modes.
#include "orrin/base/cpu/features.hpp"
#include "orrin/synth/phase_reconstruction/decimator/laws.hpp"
#include "orrin/synth/phase_reconstruction/interpolation/kernel.hpp"
#include "orrin/synth/phase_reconstruction/resources.hpp"
#include "orrin/synth/phase_reconstruction/sine/kernel/packed.hpp"
#include "orrin/testing/allocation_guard.hpp"
#include "synth/phase_reconstruction/kernel/tiers.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <numbers>
#include <optional>
#include <random>
#include <vector>

namespace orrin::synth {
namespace {

constexpr double kOscillatorPathNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// The modes this machine runs: 0 always, 1 with AVX, 2 with AVX-512F (for the
// sine read also AVX2).
std::vector<std::uint8_t> runnable_modes(bool sine) {
    const CpuFeatures f = cpu_features();
    // The list stays in ascending order, because tests take its last entry as the best mode of
    // this machine.
    std::vector<std::uint8_t> modes{0};
    if (f.avx) modes.push_back(1);
    if (f.avx512f && (!sine || f.avx2)) modes.push_back(2);
    return modes;
}

// The window holds 20 frames of 3 interleaved channels, so channel 0 of frame 9 is w[27] and of
// frame 10 is w[30]. A plain function pointer is enough because the lambdas passed in capture
// nothing.
ControlWindow window_of(double (*channel)(std::size_t frame, std::size_t ch)) {
    ControlWindow w{};
    for (std::size_t f = 0; f < 20; ++f) {
        for (std::size_t c = 0; c < 3; ++c) w[3 * f + c] = channel(f, c);
    }
    return w;
}

// The weights are stored by frame, 32 sub-samples to a row. For each sub-sample the weights must
// sum to 1, which keeps constants, and their first moment about frame 9 must be (s + 1) / 32,
// which keeps straight lines. Sub-sample 0 thus lies 1/32 past frame 9, and sub-sample 31 lies on
// frame 10.
TEST(InterpolationWeights, RowsReproduceLowDegreePolynomialsAndEndAtFrameTen) {
    const InterpolationWeights weights = build_interpolation_weights();
    EXPECT_EQ(weights.mode, runnable_modes(false).back());
    for (std::size_t s = 0; s < 32; ++s) {
        double sum = 0.0;
        double first = 0.0;
        for (std::size_t r = 0; r < 20; ++r) {
            const double w = weights.weights[32 * r + s];
            sum += w;
            first += w * (static_cast<double>(r) - 9.0);
        }
        EXPECT_NEAR(sum, 1.0, 1e-9) << s;
        EXPECT_NEAR(first, (static_cast<double>(s) + 1.0) / 32.0, 1e-9) << s;
    }
    for (std::size_t r = 0; r < 20; ++r) {
        const double last = weights.weights[32 * r + 31];
        // Compares bits because an ordinary comparison would take -0.0 for 0.0. The last column
        // has to pick frame 10 and nothing else.
        EXPECT_EQ(std::bit_cast<std::uint64_t>(last), std::bit_cast<std::uint64_t>(r == 10 ? 1.0 : 0.0)) << r;
        EXPECT_EQ(lagrange_weight_row(r)[7], weights.weights[32 * r + 7]);
    }
}

TEST(IntegrateBlockPanels, ShortcutsRampsAndFrameTen) {
    // Not const, since the loop below overwrites the mode to force each kernel in turn.
    InterpolationWeights weights = build_interpolation_weights();
    // Channel 0 wanders, channel 1 is constant, channel 2 starts with NaN.
    ControlWindow w = window_of([](std::size_t f, std::size_t c) {
        if (c == 1) return -2.5;
        if (c == 2) return f == 0 ? kOscillatorPathNaN : 0.5;
        return std::sin(0.7 * static_cast<double>(f)) * 3.0;
    });
    for (const std::uint8_t mode : runnable_modes(false)) {
        weights.mode = mode;
        SubsampleBlock out{};
        // The output is laid out by channel, 32 sub-samples each: channel 0 from 0, channel 1 from
        // 32 and channel 2 from 64.
        integrate_block_panels(weights, w, false, out, 0.0);
        EXPECT_EQ(out[31], w[30]) << "32nd sub-sample is frame 10";
        for (std::size_t k = 0; k < 32; ++k) {
            // Exact equality holds for a constant channel only if the weighted sum is skipped, as
            // the weights sum to 1 only within rounding.
            EXPECT_EQ(out[32 + k], -2.5);
            EXPECT_TRUE(std::isnan(out[64 + k])) << "a NaN first frame disables the constant shortcut";
        }
        // With linear set channel 0 is the exact ramp whatever the frames hold.
        integrate_block_panels(weights, w, true, out, 0.375);
        for (std::size_t k = 0; k < 32; ++k) {
            // The ramp starts from frame 9, w[27], and the last argument is its rise over one
            // frame: k = 31 gives 32 * 0.375 / 32 = 0.375 above it.
            EXPECT_EQ(out[k], (static_cast<double>(k + 1) * 0.375) * 0.03125 + w[27]);
            EXPECT_EQ(out[32 + k], -2.5);
        }
    }
}

// The mode must only affect speed. The results are compared as raw bytes, so a different rounding,
// the sign of a zero or another NaN pattern counts as a failure.
TEST(KernelModes, InterpolationAndSineReadGiveTheSameBitsInEveryMode) {
    InterpolationWeights weights = build_interpolation_weights();
    SineTable table = build_sine_table();
    std::mt19937_64 rng(7);
    std::uniform_real_distribution<double> wide(-1e3, 1e3);
    std::uniform_real_distribution<double> unit(-3.0, 3.0);
    const double specials[] = {kOscillatorPathNaN, kInf, -kInf, -1e-300, -0.0, 1.0, -0.75, 1e300, -1e-17};
    for (int trial = 0; trial < 200; ++trial) {
        ControlWindow w{};
        // Trials alternate between small and large control values.
        for (double& v : w) v = trial % 2 == 0 ? unit(rng) : wide(rng);
        std::array<double, 32> phases{};
        for (std::size_t k = 0; k < 32; ++k) {
            // On every third trial the nine special phases fill the first lanes. An eight-wide
            // kernel then sees one group made only of them and a second where the ninth sits among
            // ordinary phases.
            phases[k] = k < 9 && trial % 3 == 0 ? specials[k] : wide(rng);
        }
        SubsampleBlock reference{};
        std::array<double, 32> sine_reference{};
        weights.mode = 0;
        integrate_block_panels(weights, w, false, reference, 0.0);
        read_sine_block(sine_reference, table, phases);
        for (const std::uint8_t mode : runnable_modes(false)) {
            weights.mode = mode;
            SubsampleBlock out{};
            integrate_block_panels(weights, w, false, out, 0.0);
            EXPECT_EQ(0, std::memcmp(out.data(), reference.data(), sizeof out)) << int(mode);
        }
        for (const std::uint8_t mode : runnable_modes(true)) {
            std::array<double, 32> out{};
            // The mode is an argument here, so the table needs no change, unlike the weights
            // above.
            run_integration_kernel(out, mode, table, phases);
            EXPECT_EQ(0, std::memcmp(out.data(), sine_reference.data(), sizeof out)) << int(mode);
        }
    }
}

// The flags are avx, avx2 and avx512f, in that order. Mode 2 needs all three: AVX-512F without
// AVX2 falls back to 1, and without AVX nothing above 0 is used.
TEST(KernelModes, OneRuleFromTheProbeAndTablesCappedByTheMachine) {
    struct Case {
        CpuFeatures features;
        std::uint8_t mode;
    };
    const Case cases[] = {
        {{false, false, false}, 0}, {{true, false, false}, 1}, {{true, true, false}, 1},
        {{true, false, true}, 1},   {{false, false, true}, 0}, {{true, true, true}, 2},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(point_kernel_mode(c.features), c.mode) << c.features.avx << c.features.avx2 << c.features.avx512f;
    }
    const std::uint8_t machine = point_kernel_mode();
    EXPECT_EQ(machine, point_kernel_mode(cpu_features()));
    // The three tables must store the same mode as the probe, so that no table asks for a kernel
    // the others would not use.
    EXPECT_EQ(build_decimator_law().mode, machine);
    EXPECT_EQ(build_interpolation_weights().mode, machine);
    EXPECT_EQ(build_sine_table().mode, machine);
    using namespace phase_kernels;
    const PointKernels* by_mode[] = {&kPortableKernels, &kAvxKernels, &kAvx512Kernels};
    // Goes one past the highest mode to check the cap. On a machine of mode 1, requests 2 and 3
    // both return the AVX kernels.
    for (std::uint8_t mode = 0; mode < 4; ++mode) {
        EXPECT_EQ(&point_kernels(mode), by_mode[std::min(mode, machine)]) << int(mode);
    }
}

// Only the fraction of the phase counts, with 1024 cells to the period: both 1.25 and -0.75 come
// to 0.25, the start of cell 256. Non-finite phases must give 0. For -1e-17 the fraction rounds up
// to 1.0, which would index one cell past the end unless it wraps.
TEST(SineTable, CellsAndSpecialPhases) {
    const SineTable table = build_sine_table();
    EXPECT_EQ(table.mode, runnable_modes(true).back());
    struct Case {
        double phase;
        double expected;
    };
    const Case cases[] = {
        {0.25, 1.0},   {1.25, 1.0},
        {-0.75, 1.0},  // cell 256, t = 0
        {kInf, 0.0},   {kOscillatorPathNaN, 0.0},
        {-kInf, 0.0},  {1.0, 0.0},
        {-1e-17, 0.0},  // the top of the period reads cell 0 at 0
    };
    for (const Case& c : cases) {
        std::array<double, 32> phases;
        // All lanes get the same phase, so any one of them can stand for the block.
        phases.fill(c.phase);
        for (const std::uint8_t mode : runnable_modes(true)) {
            std::array<double, 32> out{};
            run_integration_kernel(out, mode, table, phases);
            EXPECT_EQ(out[5], c.expected) << c.phase << " mode " << int(mode);
        }
        EXPECT_EQ(table.read(c.phase), c.expected) << c.phase;
    }
    // Each cell has four coefficients, and the first is the value at the start of the cell, here
    // the peak of the sine.
    EXPECT_EQ(table.cells[4 * 256], 1.0);
    EXPECT_EQ(table.read(-0.25), table.read(0.75));
    // The cubic cells follow the sine closely between the knots.
    double worst = 0.0;
    for (int i = 0; i < 10000; ++i) {
        // The offset keeps the samples off the knots. Without it i = 625 would give 0.0625, which
        // is exactly knot 64, where the table tells nothing about the error in between.
        const double p = i / 10000.0 + 1e-5;
        worst = std::max(worst, std::abs(table.read(p) - std::sin(2.0 * std::numbers::pi * p)));
    }
    EXPECT_LT(worst, 1e-9);
}

// The budget has room for exactly one block, and its charge must last as long as any handle does.
TEST(PhaseResources, OneBlockPaidByTheBudgetAndReturnedByTheLastHandle) {
    const dsp::StorageSize size = phase_resource_block_size();
    EXPECT_EQ(size.allocations, 1u);
    EXPECT_GE(size.bytes, sizeof(PhaseResources));
    const dsp::SynthesisBudget budget(dsp::ResourceLimits{size.bytes, 1});
    std::optional<PhaseResourceBlock> shared;
    {
        auto block = build_phase_resources(budget);
        ASSERT_TRUE(block);
        EXPECT_EQ(budget.retained(), size);
        EXPECT_EQ((*block)->sine.cells[4 * 256], 1.0);
        // The refused build must also leave the budget as it was, which the retained check after
        // this scope confirms.
        EXPECT_FALSE(build_phase_resources(budget)) << "a second block exceeds the budget";
        // This second handle outlives `block`, so the end of the scope must not give the memory
        // back yet; only the reset below does.
        shared = block->share();
    }
    EXPECT_EQ(budget.retained(), size);
    shared.reset();
    EXPECT_EQ(budget.retained(), (dsp::StorageSize{0, 0}));
}

// Tables are built before the guard starts, as only the work done per block has to be free of
// allocations. The loop switches between the ramp and the weighted path, and channel 0 of the
// result supplies the phases for the sine read.
TEST(OscillatorFrontEnd, AllocatesNothing) {
    const InterpolationWeights weights = build_interpolation_weights();
    const SineTable table = build_sine_table();
    ControlWindow w = window_of([](std::size_t f, std::size_t c) { return 0.01 * static_cast<double>(f + c); });
    SubsampleBlock out{};
    std::array<double, 32> phases{};
    std::array<double, 32> sines{};
    orrin::testing::AllocationGuard guard;
    for (int n = 0; n < 100; ++n) {
        integrate_block_panels(weights, w, n % 2 == 0, out, 0.01);
        std::copy(out.begin(), out.begin() + 32, phases.begin());
        run_integration_kernel(sines, table.mode, table, phases);
    }
}

}  // namespace
}  // namespace orrin::synth
