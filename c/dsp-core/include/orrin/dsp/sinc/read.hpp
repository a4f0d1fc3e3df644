// Stereo reads at fractional frame positions through the windowed-sinc table,
// with a cutoff that follows the playback rate (0.4 of the source rate up to
// rate 1, 0.4 / rate up to rate 2, 0.2 beyond), clamped or periodic edges, one,
// four or eight reads per call. Reads allocate nothing and never touch frames
// outside the source; every batch result equals `read` of the same request.
#pragma once

#include "orrin/base/cpu/features.hpp"
#include "orrin/dsp/sinc/table.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace orrin::dsp {

// The two summation orders of the windowed-sinc kernels. Within a family every
// tier gives the same bits.
enum class KernelFamily : std::uint8_t { ordered, balanced };

// One request of a batch read. The source has at least one frame and the right
// channel at least as many frames as the left; indices follow the left length.
struct SincRead {
    std::span<const float> left;
    std::span<const float> right;
    double position = 0.0;  // in source frames
    double rate = 1.0;      // source frames per output frame
};

using SincRead1Kernel = SincFrame (*)(const SincPhase& phase, const float* left, const float* right) noexcept;
// Batch kernels: `count` phases and windows in, as many frames out in order.
using SincBatchKernel = void (*)(const SincPhase* phases, const SincWindow* windows, SincFrame* out) noexcept;
// Vector addressing of eight reads: fills the phases and integer parts, or
// declines (false) when a position lies outside [0, 2^31) or a rate outside [0, 2].
using SincAddressEight = bool (*)(const double* positions, const double* rates, const float* table, SincPhase* phases,
                                  std::int64_t* integer_parts) noexcept;

// One immutable kernel set: the table, the read-1, read-4 and read-8 summation
// kernels of one family at one instruction-set tier, and the eight-read
// addressing routine from the AVX-512F tier on (below it batches address their
// reads one by one). In the ordered family the AVX-512F tier has a read-8 kernel
// of its own and reads one and four with the AVX kernels.
class SincKernel {
public:
    // The process-wide sets of this machine's tier, built on first use.
    static const SincKernel& ordered();
    static const SincKernel& balanced();

    // The kernels of one tier with the addressing of another, for comparing and
    // measuring tiers. Absent when this processor cannot run either tier.
    static std::optional<SincKernel> for_tier(KernelFamily family, CpuTier kernels, CpuTier addressing);

    SincFrame read(std::span<const float> left, std::span<const float> right, bool periodic, double position,
                   double rate) const noexcept;
    std::array<SincFrame, 4> read4(std::span<const SincRead, 4> reads, bool periodic) const noexcept;
    std::array<SincFrame, 8> read8(std::span<const SincRead, 8> reads, bool periodic) const noexcept;

    const SincTable& table() const noexcept { return *table_; }
    KernelFamily family() const noexcept { return family_; }
    // Tier names for diagnostics, e.g. "avx" and "avx512f"; the balanced family
    // adds "-balanced".
    std::string_view read1_read4_name() const noexcept { return read1_read4_name_; }
    std::string_view read8_name() const noexcept { return read8_name_; }
    bool has_eight_read_addressing() const noexcept { return address_eight_ != nullptr; }

private:
    SincKernel() = default;

    const SincTable* table_ = nullptr;
    SincRead1Kernel read1_ = nullptr;
    SincBatchKernel read4_ = nullptr;
    SincBatchKernel read8_ = nullptr;
    std::string_view read1_read4_name_;
    std::string_view read8_name_;
    SincAddressEight address_eight_ = nullptr;
    KernelFamily family_ = KernelFamily::ordered;
};

}  // namespace orrin::dsp
