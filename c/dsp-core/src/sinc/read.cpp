/*
 * Turns a fractional read position and rate into one stereo frame, singly or in batches of four or
 * eight. Every read takes the same path: check the source, fold far positions, split the position
 * into an integer frame and table weights, find a 64-tap window, then run the summation kernel. A
 * SincKernel is a set of function pointers picked from a per-family tier table after a comparison
 * with the machine's tier, plus a pointer to the shared coefficient table. Windows point either
 * into the caller's samples or into stack scratch, so nothing read here outlives the call.
 */
#include "orrin/dsp/sinc/read.hpp"

#include "orrin/base/assert.hpp"
#include "sinc/address.hpp"
#include "sinc/kernels/kernels.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace orrin::dsp {

namespace sinc_detail {

namespace {

// Below 2^53 an integer part survives the trip through int64 and back to double exactly, so
// truncation can stand in for floor on positive positions.
constexpr double kTwo53 = 9007199254740992.0;
constexpr double kTwo63 = 9223372036854775808.0;

// Converting a NaN or out-of-range double to int64 is undefined, so those cases are settled before
// the cast. The upper test includes 2^63, which int64 cannot hold; the lower one excludes -2^63,
// which it can.
std::int64_t saturating_integer(double value) noexcept {
    if (std::isnan(value)) {
        return 0;
    }
    if (value >= kTwo63) {
        return std::numeric_limits<std::int64_t>::max();
    }
    if (value < -kTwo63) {
        return std::numeric_limits<std::int64_t>::min();
    }
    return static_cast<std::int64_t>(value);
}

}  // namespace

// Folds finite positions that int64 cannot hold into a range near the source. Saturating them
// instead would lose their place in the period. Infinities and NaN pass through unchanged.
double remote_position(double position, std::size_t frames, bool periodic) noexcept {
    if (!std::isfinite(position) || std::fabs(position) < kTwo63) {
        return position;
    }
    const double n = static_cast<double>(frames);
    if (periodic) {
        // Exact; keeps the sign of the dividend.
        const double r = std::fmod(position, n);
        // For position -2^63 and 10 frames the remainder is -8, which becomes 2.
        return r < 0.0 ? r + n : r;
    }
    // At -64 the last tap falls on frame -32 and at n + 64 the first falls on n + 33, so the whole
    // window sits on one end frame.
    return position < 0.0 ? -64.0 : n + 64.0;
}

// Position 10.7509765625 at rate 1.25 gives integer 10, phase 384.5 and bandwidth 8, hence row 384
// with a = 0.5 and block 8 with b = 0.
SincAddress address_read(double position, double rate, const float* table) noexcept {
    SincAddress out;
    double ip = 0.0;
    if (position > 0.0 && position < kTwo53) {
        out.integer = static_cast<std::int64_t>(position);
        ip = static_cast<double>(out.integer);
    } else {
        ip = std::floor(position);
        out.integer = saturating_integer(ip);
    }

    // An infinite position makes this inf - inf, a NaN. It then selects row 0 through the failed
    // comparisons below, and the NaN carries on into a.
    const double phase = (position - ip) * 512.0;
    // A tiny negative position such as -1e-20 has floor -1 and a difference that rounds to 1, so
    // phase reaches 512. Capping the row at 511 yields a = 1 and keeps the following row, which
    // the kernels also load, inside the block.
    const std::size_t o = phase >= 511.0 ? 511 : (phase > 0.0 ? static_cast<std::size_t>(phase) : 0);

    // std::max would return a NaN given as its first argument, so a NaN rate is replaced by 1
    // first.
    const double effective_rate = std::isnan(rate) ? 1.0 : rate;
    const double bw = std::min(1.0, std::max(0.0, std::max(effective_rate, 1.0) - 1.0)) * 32.0;
    // Rates of 2 and above give bw = 32, stored as block 31 with b = 1, so the kernels' next block
    // is the last one needed.
    const std::size_t r = bw >= 31.0 ? 31 : (bw > 0.0 ? static_cast<std::size_t>(bw) : 0);

    out.phase.row = table + r * kSincBlockStride + o * kSincTaps;
    out.phase.a = phase - static_cast<double>(o);
    out.phase.b = bw - static_cast<double>(r);
    return out;
}

// Fills 64 taps so that tap 31 holds the frame at integer. The source must not be empty: n is a
// divisor here and n - 1 an upper clamp bound.
void gather_window(std::int64_t integer, const float* source, std::size_t frames, bool periodic,
                   float* window) noexcept {
    const auto n = static_cast<std::int64_t>(frames);
    if (periodic) {
        // Euclidean start frame of the window, then wrap tap by tap.
        std::int64_t m = integer % n;
        if (m < 0) {
            m += n;
        }
        // Reducing integer before subtracting 31 avoids overflow near the int64 minimum. With n =
        // 10 and integer 3, -28 % 10 is -8, so the window starts at frame 2 and tap 31 lands on
        // frame 3. Sources shorter than the window wrap several times.
        std::int64_t index = (m - 31) % n;
        if (index < 0) {
            index += n;
        }
        for (std::size_t k = 0; k < kSincTaps; ++k) {
            window[k] = source[index];
            if (++index == n) {
                index = 0;
            }
        }
        return;
    }
    // Beyond these bounds every tap takes the same end frame; clamping first
    // keeps the window arithmetic from overflowing for infinite positions.
    const std::int64_t i = std::clamp<std::int64_t>(integer, -64, n + 64);
    for (std::size_t k = 0; k < kSincTaps; ++k) {
        // With integer 10, taps 0 to 20 would fall on frames -21 to -1 and repeat frame 0.
        const std::int64_t frame = std::clamp<std::int64_t>(i - 31 + static_cast<std::int64_t>(k), 0, n - 1);
        window[k] = source[frame];
    }
}

}  // namespace sinc_detail

namespace {

using namespace sinc_detail;

// Stack scratch for one read whose window crosses an edge.
struct Scratch {
    alignas(64) float left[kSincTaps];
    alignas(64) float right[kSincTaps];
};

void check_source(std::span<const float> left, std::span<const float> right) noexcept {
    check(!left.empty(), "sinc read of an empty source");
    check(right.size() >= left.size(), "sinc read with a right channel shorter than the left");
}

// The result may point into scratch, which must therefore live until the kernel has run. The left
// length sets the bounds and period of both channels, so extra right frames are ignored.
SincWindow window_of(std::int64_t integer, std::span<const float> left, std::span<const float> right, bool periodic,
                     Scratch& scratch) noexcept {
    if (window_in_place(integer, left.size())) {
        const auto start = static_cast<std::size_t>(integer - 31);
        return {left.data() + start, right.data() + start};
    }
    gather_window(integer, left.data(), left.size(), periodic, scratch.left);
    gather_window(integer, right.data(), left.size(), periodic, scratch.right);
    return {scratch.left, scratch.right};
}

template <std::size_t N>
void address_batch(std::span<const SincRead, N> reads, bool periodic, const float* table,
                   SincAddressEight address_eight, SincPhase* phases, std::int64_t* integers) noexcept {
    double positions[N];
    double rates[N];
    for (std::size_t j = 0; j < N; ++j) {
        check_source(reads[j].left, reads[j].right);
        positions[j] = remote_position(reads[j].position, reads[j].left.size(), periodic);
        rates[j] = reads[j].rate;
    }
    if constexpr (N == 8) {
        // The eight-read routine accepts or declines the batch as a whole; after a false return
        // the scalar loop fills all eight entries.
        if (address_eight != nullptr && address_eight(positions, rates, table, phases, integers)) {
            return;
        }
    }
    for (std::size_t j = 0; j < N; ++j) {
        const SincAddress address = address_read(positions[j], rates[j], table);
        phases[j] = address.phase;
        integers[j] = address.integer;
    }
}

template <std::size_t N>
std::array<SincFrame, N> read_batch(std::span<const SincRead, N> reads, bool periodic, const float* table,
                                    SincAddressEight address_eight, SincBatchKernel kernel) noexcept {
    SincPhase phases[N];
    std::int64_t integers[N];
    address_batch<N>(reads, periodic, table, address_eight, phases, integers);
    // One scratch per read, because the kernel takes all windows together and several may cross an
    // edge.
    Scratch scratch[N];
    SincWindow windows[N];
    for (std::size_t j = 0; j < N; ++j) {
        windows[j] = window_of(integers[j], reads[j].left, reads[j].right, periodic, scratch[j]);
    }
    std::array<SincFrame, N> out;
    kernel(phases, windows, out.data());
    return out;
}

// One tier's entry set of one family.
struct TierKernels {
    // Reads of one and four share a name, while read8 has its own because it can come from a wider
    // tier.
    SincRead1Kernel read1;
    SincBatchKernel read4;
    SincBatchKernel read8;
    SincAddressEight address_eight;
    std::string_view read1_read4_name;
    std::string_view read8_name;
};

const TierTable<TierKernels>& tier_table(KernelFamily family) noexcept {
    // clang-format off
    static constexpr TierKernels kOrderedSse2{ordered_read1_sse2, repeat_read1<ordered_read1_sse2, 4>,
                                              repeat_read1<ordered_read1_sse2, 8>, nullptr, "sse2", "sse2"};
    static constexpr TierKernels kOrderedAvx{ordered_read1_avx, ordered_read4_avx, ordered_read8_avx, nullptr,
                                             "avx", "avx"};
    static constexpr TierKernels kOrderedAvx512f{ordered_read1_avx, ordered_read4_avx, ordered_read8_avx512f,
                                                 address_eight_reads_avx512f, "avx", "avx512f"};
    static constexpr TierKernels kBalancedSse2{balanced_read1_sse2, repeat_read1<balanced_read1_sse2, 4>,
                                               repeat_read1<balanced_read1_sse2, 8>, nullptr,
                                               "sse2-balanced", "sse2-balanced"};
    static constexpr TierKernels kBalancedAvx{balanced_read1_avx, repeat_read1<balanced_read1_avx, 4>,
                                              repeat_read1<balanced_read1_avx, 8>, nullptr,
                                              "avx-balanced", "avx-balanced"};
    static constexpr TierKernels kBalancedAvx512f{balanced_read1_avx512f, repeat_read1<balanced_read1_avx512f, 4>,
                                                  repeat_read1<balanced_read1_avx512f, 8>,
                                                  address_eight_reads_avx512f,
                                                  "avx512f-balanced", "avx512f-balanced"};
    // clang-format on
    static constexpr TierTable<TierKernels> kOrdered{kOrderedSse2, kOrderedAvx, kOrderedAvx, kOrderedAvx512f};
    // The third slot reuses the AVX set, as it does in the ordered table.
    static constexpr TierTable<TierKernels> kBalanced{kBalancedSse2, kBalancedAvx, kBalancedAvx, kBalancedAvx512f};
    return family == KernelFamily::ordered ? kOrdered : kBalanced;
}

SincKernel machine_set(KernelFamily family) {
    const CpuTier tier = cpu_tier();
    // Asking for the machine's own tier can never exceed it, so the result holds a value.
    const auto set = SincKernel::for_tier(family, tier, tier);
    check(set.has_value(), "no sinc kernel for the machine's tier");
    return *set;
}

}  // namespace

// Kernels and addressing can come from different tiers, but neither may exceed the machine's,
// since their instructions might not exist there. The coefficient table is built on the first
// successful call.
std::optional<SincKernel> SincKernel::for_tier(KernelFamily family, CpuTier kernels, CpuTier addressing) {
    const CpuTier machine = cpu_tier();
    if (kernels > machine || addressing > machine) {
        return std::nullopt;
    }
    const TierTable<TierKernels>& table = tier_table(family);
    const TierKernels& k = table.of(kernels);
    SincKernel set;
    set.read1_ = k.read1;
    set.read4_ = k.read4;
    set.read8_ = k.read8;
    set.table_ = &SincTable::instance();
    set.family_ = family;
    set.read1_read4_name_ = k.read1_read4_name;
    set.read8_name_ = k.read8_name;
    set.address_eight_ = table.of(addressing).address_eight;
    return set;
}

const SincKernel& SincKernel::ordered() {
    // Tier selection runs once per family, on first use; later calls return the same object.
    static const SincKernel set = machine_set(KernelFamily::ordered);
    return set;
}

const SincKernel& SincKernel::balanced() {
    static const SincKernel set = machine_set(KernelFamily::balanced);
    return set;
}

SincFrame SincKernel::read(std::span<const float> left, std::span<const float> right, bool periodic, double position,
                           double rate) const noexcept {
    check_source(left, right);
    position = remote_position(position, left.size(), periodic);
    const SincAddress address = address_read(position, rate, table_->data());
    Scratch scratch;
    const SincWindow window = window_of(address.integer, left, right, periodic, scratch);
    return read1_(address.phase, window.left, window.right);
}

std::array<SincFrame, 4> SincKernel::read4(std::span<const SincRead, 4> reads, bool periodic) const noexcept {
    // No batch addressing is passed, since that routine handles exactly eight reads.
    return read_batch<4>(reads, periodic, table_->data(), nullptr, read4_);
}

std::array<SincFrame, 8> SincKernel::read8(std::span<const SincRead, 8> reads, bool periodic) const noexcept {
    return read_batch<8>(reads, periodic, table_->data(), address_eight_, read8_);
}

}  // namespace orrin::dsp
