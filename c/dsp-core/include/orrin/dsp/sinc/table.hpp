// The 64-tap windowed-sinc coefficient table behind fractional sample reads, and
// the plain records its summation kernels take and give.
#pragma once

#include <cstddef>

namespace orrin::dsp {

inline constexpr std::size_t kSincTaps = 64;
// Phase rows 0..=512 hold fractions n / 512; row 512 exists so that a row and
// its successor are always both present.
inline constexpr std::size_t kSincPhaseRows = 513;
// Bandwidth blocks 0..=32 with cutoff 0.4 / (c / 32 + 1) cycles per frame.
inline constexpr std::size_t kSincBlocks = 33;
inline constexpr std::size_t kSincBlockStride = kSincPhaseRows * kSincTaps;
inline constexpr std::size_t kSincTableSize = kSincBlocks * kSincBlockStride;

// One process-wide immutable array of binary32 coefficients, block-major, then
// phase row, then tap: element (c * 513 + n) * 64 + k. Tap k weights the frame
// i - 31 + k for a read whose integer part is i. Built on first use under a
// once-only guard and never freed.
class SincTable {
public:
    static const SincTable& instance();

    const float* data() const noexcept { return data_; }
    // The 64 taps of phase row `phase_row` in block `block`; stops the process
    // beyond the table.
    const float* row(std::size_t block, std::size_t phase_row) const noexcept;

    SincTable(const SincTable&) = delete;
    SincTable& operator=(const SincTable&) = delete;

private:
    explicit SincTable(const float* data) noexcept : data_(data) {}
    const float* data_;
};

// The table position of one read: row (r, o) with r in 0..=31 and o in 0..=511,
// the phase fraction a and the bandwidth fraction b. A kernel reads the rows
// (r, o), (r, o + 1), (r + 1, o) and (r + 1, o + 1).
struct SincPhase {
    const float* row = nullptr;
    double a = 0.0;
    double b = 0.0;
};

// 64 consecutive frames per channel, element k under tap k.
struct SincWindow {
    const float* left = nullptr;
    const float* right = nullptr;
};

struct SincFrame {
    float left = 0.0f;
    float right = 0.0f;
};

}  // namespace orrin::dsp
