// Radix-2 decimation-in-time complex FFT of one fixed power-of-two size.
// Twiddle tables and the bit-reversal swap list are built once; the
// transforms then run in place on split real/imaginary arrays without
// allocating or doing trigonometry. Every code path (scalar, each SIMD width,
// the stepped transform) performs the same IEEE operations per butterfly, so
// results are bit-identical across processors and across step budgets.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace orrin::fft {

// Progress of a stepped forward transform; a fresh transform starts at {0, 0, 0}.
struct FftCursor {
    std::uint64_t swaps_done = 0;
    // Butterfly half-size of the current stage: 0 before the first stage, N when done.
    std::uint64_t half = 0;
    // Butterflies of the current stage already done (0 ..= N/2).
    std::uint64_t position = 0;
    friend bool operator==(const FftCursor&, const FftCursor&) = default;
};

// Entry counts a size needs, so callers can account for the storage first.
struct FftTableLengths {
    std::uint64_t cos_entries = 0;
    std::uint64_t sin_entries = 0;
    std::uint64_t swap_pairs = 0;
    friend bool operator==(const FftTableLengths&, const FftTableLengths&) = default;
};

struct FftSwap {
    std::uint32_t i = 0;
    std::uint32_t j = 0;
    friend bool operator==(const FftSwap&, const FftSwap&) = default;
};

// T is float or double.
template <class T>
class PreparedFft {
public:
    // Stops the process unless size is a power of two in 2 ..= 2^32.
    explicit PreparedFft(std::uint64_t size);

    static FftTableLengths table_lengths(std::uint64_t size);

    // X_k = sum_n x_n e^(-2 pi i kn/N), unscaled.
    void forward(std::span<T> re, std::span<T> im) const;
    // x_n = (1/N) sum_k X_k e^(+2 pi i kn/N).
    void inverse(std::span<T> re, std::span<T> im) const;
    // Advances a forward transform by at most `budget` swaps or butterflies;
    // returns true once complete. The finished arrays equal `forward` bit for bit.
    bool forward_steps(std::span<T> re, std::span<T> im, FftCursor& cursor, std::uint64_t budget) const;

    std::uint64_t size() const noexcept { return size_; }
    // Blocks for half-sizes N/2, N/4, ..., 1; the block for half-size m starts at N - 2m.
    std::span<const T> cos_table() const noexcept { return cos_; }
    std::span<const T> sin_table() const noexcept { return sin_; }
    std::span<const FftSwap> swaps() const noexcept { return swaps_; }

private:
    void check_lengths(std::size_t re, std::size_t im) const;

    std::vector<T> cos_;
    std::vector<T> sin_;
    std::vector<FftSwap> swaps_;
    std::uint64_t size_ = 0;
};

extern template class PreparedFft<float>;
extern template class PreparedFft<double>;

}  // namespace orrin::fft

namespace orrin::fft {

// `forward` of a signal already placed in bit-reversed order (x_rev(j) at j),
// as a caller that gathers its input can write it: the butterflies alone,
// with `forward`'s bits.
template <class T>
void forward_of_reversed(const PreparedFft<T>& fft, std::span<T> re, std::span<T> im);

}  // namespace orrin::fft

namespace orrin::fft {

// `forward_of_reversed` of a signal whose 64-element blocks are also held
// transposed (bit-reversed element 8a + b of a block at 8b + a): each block's
// first six stages run in registers without shuffling lanes. `forward`'s
// bits; the size is at least 64.
template <class T>
void forward_of_reversed_blocked(const PreparedFft<T>& fft, std::span<T> re, std::span<T> im);

}  // namespace orrin::fft
