// Every summation kernel of every tier against the scalar model, bit for bit.
#include "orrin/base/cpu/features.hpp"
#include "orrin/dsp/sinc/read.hpp"
#include "orrin/dsp/sinc/table.hpp"

#include "sinc/kernels/kernels.hpp"
#include "sinc_reference.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <ostream>
#include <random>
#include <vector>

namespace orrin::dsp {
namespace {

using namespace sinc_detail;
using testing::reference_read1;
using testing::same_bits;

// One kernel family at one instruction-set level, with its entry points for 1, 4 and 8 reads. Any
// entry may be null, so callers ask has() before run().
struct TierCase {
    const char* name;
    KernelFamily family;
    CpuTier tier;
    SincRead1Kernel read1;  // null where the family has no kernel at this tier
    SincBatchKernel read4;
    SincBatchKernel read8;
};

// GoogleTest finds this by argument-dependent lookup and prints the name in place of the raw bytes
// of the struct.
void PrintTo(const TierCase& tier, std::ostream* os) { *os << tier.name; }

// Where a tier has no batch kernel of its own, repeat_read1 builds one from the single-read
// kernel, so the batch entries are still exercised. The ordered avx512f tier offers only the
// 8-read entry.
const TierCase kTiers[] = {
    {"ordered_sse2", KernelFamily::ordered, CpuTier::baseline, ordered_read1_sse2, repeat_read1<ordered_read1_sse2, 4>,
     repeat_read1<ordered_read1_sse2, 8>},
    {"ordered_avx", KernelFamily::ordered, CpuTier::avx, ordered_read1_avx, ordered_read4_avx, ordered_read8_avx},
    {"ordered_avx512f", KernelFamily::ordered, CpuTier::avx512f, nullptr, nullptr, ordered_read8_avx512f},
    {"balanced_sse2", KernelFamily::balanced, CpuTier::baseline, balanced_read1_sse2,
     repeat_read1<balanced_read1_sse2, 4>, repeat_read1<balanced_read1_sse2, 8>},
    {"balanced_avx", KernelFamily::balanced, CpuTier::avx, balanced_read1_avx, repeat_read1<balanced_read1_avx, 4>,
     repeat_read1<balanced_read1_avx, 8>},
    {"balanced_avx512f", KernelFamily::balanced, CpuTier::avx512f, balanced_read1_avx512f,
     repeat_read1<balanced_read1_avx512f, 4>, repeat_read1<balanced_read1_avx512f, 8>},
};

// One read of a kernel test: a table position and its own 64-frame windows.
struct Request {
    // The request owns its samples, and kernels receive pointers into them, so it must outlive the
    // call.
    SincPhase phase;
    std::vector<float> left = std::vector<float>(64);
    std::vector<float> right = std::vector<float>(64);
};

// Produces random requests that lean towards edge cases. The state is the generator alone, so
// equal seeds and equal call sequences give equal requests.
class SincKernelsDraw {
public:
    explicit SincKernelsDraw(std::uint64_t seed) : rng_(seed) {}

    // Returns 0 to n - 1; n must be at least 1, because n - 1 wraps round for zero.
    unsigned pick(unsigned n) { return std::uniform_int_distribution<unsigned>(0, n - 1)(rng_); }
    double unit() { return std::uniform_real_distribution<double>(0.0, 1.0)(rng_); }

    // b: 0 = all zero, 1 = all one, otherwise mixed.
    Request request(int b_mode) {
        Request q;
        const auto& table = SincTable::instance();
        q.phase.row = table.row(pick(32), pick(512));
        const unsigned ka = pick(8);
        // One draw in eight each gives 0, 1 and the largest double below 1; the remaining five are
        // uniform. The ends matter because a blend weight there should leave one side with no
        // share or almost none.
        q.phase.a = ka == 0 ? 0.0 : ka == 1 ? 1.0 : ka == 2 ? 0x1.fffffffffffffp-1 : unit();
        if (b_mode == 0) {
            q.phase.b = 0.0;
        } else if (b_mode == 1) {
            q.phase.b = 1.0;
        } else {
            const unsigned kb = pick(4);
            // In mixed mode a quarter of the draws are 0 and a quarter are 1, so one batch can
            // combine end values with fractions.
            q.phase.b = kb == 0 ? 0.0 : kb == 1 ? 1.0 : unit();
        }
        for (int k = 0; k < 64; ++k) {
            q.left[k] = frame();
            q.right[k] = frame();
        }
        return q;
    }

private:
    // Ordinary samples lie in [-1, 1), while one in sixteen reaches magnitudes up to 2^59 and
    // another stays within 2^-61. Adding such different sizes makes the rounding depend on the
    // order of summation, so a kernel that adds in another order gives different bits.
    float frame() {
        switch (pick(16)) {
            case 0: return 0.0f;
            case 1: return -0.0f;
            case 2: return static_cast<float>(std::ldexp(unit() - 0.5, 60));
            case 3: return static_cast<float>(std::ldexp(unit() - 0.5, -60));
            default: return static_cast<float>(2.0 * unit() - 1.0);
        }
    }

    std::mt19937_64 rng_;
};

// Runs one entry point (1, 4 or 8 reads) on the requests.
std::vector<SincFrame> run(const TierCase& tier, const std::vector<Request>& requests) {
    std::vector<SincFrame> out(requests.size());
    // A single read returns its frame by value, while batches write through the output pointer.
    // The request count must be 1, 4 or 8: any count other than 1 and 4 goes to the 8-read kernel.
    if (requests.size() == 1) {
        out[0] = tier.read1(requests[0].phase, requests[0].left.data(), requests[0].right.data());
        return out;
    }
    std::vector<SincPhase> phases;
    std::vector<SincWindow> windows;
    for (const Request& q : requests) {
        phases.push_back(q.phase);
        // The loop variable is a reference, so these pointers lead into the caller's requests and
        // stay valid through the kernel call. A copy would be destroyed at the end of each
        // iteration.
        windows.push_back({q.left.data(), q.right.data()});
    }
    (requests.size() == 4 ? tier.read4 : tier.read8)(phases.data(), windows.data(), out.data());
    return out;
}

bool has(const TierCase& tier, std::size_t reads) {
    return (reads == 1 ? tier.read1 != nullptr : reads == 4 ? tier.read4 != nullptr : tier.read8 != nullptr);
}

class SincTierKernels : public ::testing::TestWithParam<TierCase> {
protected:
    void SetUp() override {
        const CpuTier tier = GetParam().tier;
        // The comparison relies on the tiers being ordered from least to most capable. Skipping in
        // SetUp keeps the test body from running, which would otherwise execute instructions the
        // processor lacks.
        if (tier > cpu_tier()) {
            GTEST_SKIP() << "processor cannot run the " << cpu_tier_name(tier) << " kernels";
        }
    }

    // Runs a batch and compares each read with the scalar model of the same family. A missing
    // entry point counts as nothing to check. A failed assertion leaves only this helper, so the
    // calling loop goes on with the next batch.
    void expect_reference(const std::vector<Request>& requests) {
        const TierCase& tier = GetParam();
        if (!has(tier, requests.size())) {
            return;
        }
        const auto got = run(tier, requests);
        for (std::size_t j = 0; j < requests.size(); ++j) {
            const Request& q = requests[j];
            const SincFrame want = reference_read1(tier.family, q.phase, q.left.data(), q.right.data());
            // Comparing bits is stricter than ==, which would accept -0 in place of +0.
            ASSERT_TRUE(same_bits(got[j], want))
                << requests.size() << "-read entry, read " << j << ": got (" << got[j].left << ", " << got[j].right
                << ") want (" << want.left << ", " << want.right << ") a=" << q.phase.a << " b=" << q.phase.b;
        }
    }
};

TEST_P(SincTierKernels, MatchReferenceBitForBit) {
    SincKernelsDraw draw(0x51ac0de);
    for (int round = 0; round < 400; ++round) {
        // Batches with every b zero or one take the shortcut paths of some kernels.
        const int b_mode = round % 3;
        for (std::size_t reads : {1u, 4u, 8u}) {
            std::vector<Request> requests;
            for (std::size_t j = 0; j < reads; ++j) {
                // Requests are drawn before the entry point is known to exist, so the random
                // sequence does not depend on which kernels a tier has, and all tiers see the same
                // inputs.
                requests.push_back(draw.request(b_mode));
            }
            expect_reference(requests);
        }
    }
}

// With a = 0 and b = 0 the coefficients are row (r, o) exactly: an impulse under
// tap k reads back the table value.
TEST_P(SincTierKernels, ImpulseAtWholeFrameReadsTableRow) {
    const TierCase& tier = GetParam();
    const float* row = SincTable::instance().row(5, 17);
    // All reads of a batch carry the same impulse, so a kernel that mixes up its lanes' taps shows
    // as a wrong table value.
    for (std::size_t reads : {1u, 4u, 8u}) {
        if (!has(tier, reads)) {
            continue;
        }
        for (int k = 0; k < 64; ++k) {
            std::vector<Request> requests(reads);
            for (Request& q : requests) {
                q.phase = {row, 0.0, 0.0};
                q.left[k] = 1.0f;
                q.right[k] = -2.0f;
            }
            for (const SincFrame& f : run(tier, requests)) {
                ASSERT_EQ(f.left, row[k]) << "tap " << k;
                // Scaling by -2 is exact in binary floating point, so equality holds without a
                // tolerance, and the different factor exposes swapped channels. Where the table
                // value is zero, == lets the sign of the zero differ.
                ASSERT_EQ(f.right, -2.0f * row[k]) << "tap " << k;
            }
        }
    }
}

TEST_P(SincTierKernels, ZeroWindowReadsPositiveZero) {
    const TierCase& tier = GetParam();
    SincKernelsDraw draw(7);
    for (std::size_t reads : {1u, 4u, 8u}) {
        if (!has(tier, reads)) {
            continue;
        }
        std::vector<Request> requests;
        for (std::size_t j = 0; j < reads; ++j) {
            // Only the phase of the drawn request matters here, since both windows are
            // overwritten.
            Request q = draw.request(2);
            std::fill(q.left.begin(), q.left.end(), 0.0f);
            // Negative zeros times positive coefficients give -0, and a sum of nothing but -0
            // stays -0. The bit checks below demand +0 regardless.
            std::fill(q.right.begin(), q.right.end(), -0.0f);
            requests.push_back(q);
        }
        for (const SincFrame& f : run(tier, requests)) {
            EXPECT_EQ(std::bit_cast<std::uint32_t>(f.left), 0u);
            EXPECT_EQ(std::bit_cast<std::uint32_t>(f.right), 0u);
        }
    }
}

// Registers each test once per table entry. GoogleTest requires these names to be unique and made
// of letters, digits and underscores, so new entries in kTiers must keep to that.
INSTANTIATE_TEST_SUITE_P(AllTiers, SincTierKernels, ::testing::ValuesIn(kTiers),
                         [](const ::testing::TestParamInfo<TierCase>& tier) { return std::string(tier.param.name); });

}  // namespace
}  // namespace orrin::dsp
