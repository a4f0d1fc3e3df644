// Exact floor division of unsigned 64-bit dividends by a divisor fixed per
// triangle: a multiplication by a prepared reciprocal, or a shift for a power
// of two, instead of a division instruction per row.
#pragma once

#include <cstdint>

namespace orrin::raster {

class EdgeDivisor {
public:
    // divisor ≥ 1 (0 stops the process).
    explicit EdgeDivisor(std::uint64_t divisor);
    // The divider of an edge: |step_x|, 1 when step_x is 0.
    static EdgeDivisor for_step(std::int64_t step_x);

    std::uint64_t divisor() const noexcept { return divisor_; }

    // floor(n / divisor) for every n.
    std::uint64_t divide(std::uint64_t n) const noexcept {
        if (magic_ == 0) return n >> shift_;
        const auto q = static_cast<std::uint64_t>((static_cast<unsigned __int128>(magic_) * n) >> 64);
        // The 65-bit reciprocal: its top bit is added back without overflowing.
        return wide_ ? (((n - q) >> 1) + q) >> shift_ : q >> shift_;
    }

private:
    std::uint64_t divisor_;
    std::uint64_t magic_ = 0;  // 0: a power of two, a shift alone
    std::uint8_t shift_ = 0;
    bool wide_ = false;
};

}  // namespace orrin::raster
