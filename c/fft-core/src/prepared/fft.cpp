/*
 * Builds the twiddle and swap tables of PreparedFft and runs in-place transforms over them. A
 * whole transform permutes both arrays into bit-reversed order, then runs the butterfly stages
 * with the widest vector passes that fit the size, or with scalar loops when none fit. The stepped
 * transform does the same work in slices, using the swap list and the scalar butterfly, and
 * resumes from a cursor the caller keeps. The entry points for reversed input skip the
 * permutation. After construction the tables are only read; what changes is the caller's arrays
 * and cursor.
 */
#include "orrin/fft/prepared/fft.hpp"

#include <fmt/format.h>

#include <bit>
#include <cmath>
#include <cstddef>
#include <limits>
#include <utility>

#include "orrin/base/assert.hpp"
#include "orrin/base/cpu/features.hpp"
#include "orrin/base/cpu/lanes/transcendental.hpp"
#include "orrin/base/saturating.hpp"
#include "prepared/fft_tiers.hpp"
#include "prepared/tiers/stages.hpp"

namespace orrin::fft {
namespace detail {

namespace {

// Multiplies the odd input by the twiddle, c - i s forward or c + i s inverse, then stores even +
// product and even - product. With c = 1, s = 0, even 3 + 1i and odd 5 - 2i, the product is 5 - 2i
// and the results are 8 - 1i and -2 + 3i.
template <bool Inverse, class T>
inline void scalar_butterfly(T& er, T& ei, T& odr, T& odi, T c, T s) {
    T tr;
    T ti;
    if constexpr (!Inverse) {
        tr = s * odi + c * odr;
        ti = c * odi - s * odr;
    } else {
        tr = c * odr - s * odi;
        ti = s * odr + c * odi;
    }
    // The odd outputs are written first because they need the even inputs, which the next two
    // lines overwrite.
    odr = er - tr;
    odi = ei - ti;
    er = tr + er;
    ei = ti + ei;
}

// Expects bit-reversed input and doubles the half-size m per stage, since each stage combines the
// finished transforms of length m left by the one before.
template <bool Inverse, class T>
void scalar_stages(T* re, T* im, std::size_t n, const T* cs, const T* sn) {
    for (std::size_t m = 1; m < n; m *= 2) {
        // Start of the twiddle block for half-size m: with n = 8 it is 6, 4 and 0 for m = 1, 2 and
        // 4.
        const std::size_t b = n - 2 * m;
        for (std::size_t g = 0; g < n; g += 2 * m) {
            for (std::size_t j = 0; j < m; ++j) {
                const std::size_t e = g + j;
                const std::size_t o = e + m;
                scalar_butterfly<Inverse>(re[e], im[e], re[o], im[o], cs[b + j], sn[b + j]);
            }
        }
    }
}

// Applies the half-open range [from, to) of the list. An index occurs in at most one pair, so
// cutting the list into several calls gives the same permutation as one pass.
template <class T>
void apply_swaps(std::span<const FftSwap> swaps, T* re, T* im, std::size_t from, std::size_t to) {
    for (std::size_t k = from; k < to; ++k) {
        const FftSwap s = swaps[k];
        std::swap(re[s.i], re[s.j]);
        std::swap(im[s.i], im[s.j]);
    }
}

// Reverses all 32 bits by exchanging neighbouring bits, then pairs, nibbles, bytes and halves. For
// a d-bit reversal callers shift the result right by 32 - d: with d = 3, 1 becomes 0x80000000 and
// then 4.
std::uint32_t reverse_bits(std::uint32_t v) noexcept {
    v = ((v >> 1) & 0x55555555u) | ((v & 0x55555555u) << 1);
    v = ((v >> 2) & 0x33333333u) | ((v & 0x33333333u) << 2);
    v = ((v >> 4) & 0x0F0F0F0Fu) | ((v & 0x0F0F0F0Fu) << 4);
    v = ((v >> 8) & 0x00FF00FFu) | ((v & 0x00FF00FFu) << 8);
    return (v >> 16) | (v << 16);
}

// The bit-reversal permutation done tile by tile instead of pair by pair: with
// i = (a, b, c) split into q high bits, the middle bits and q low bits, the
// image of i is (rev c, rev b, rev a), so the 2^q rows of block b (each row one
// cache line) trade places with the rows of block rev b. Same result as the
// swap list, without its scattered accesses on large sizes.
template <class T, unsigned q>
void tiled_bit_reverse(T* x, unsigned d) {
    constexpr std::size_t S = std::size_t{1} << q;
    // Needs d >= 2q, or this unsigned difference wraps; bit_reverse calls with d at least 2q + 2.
    const unsigned middle = d - 2 * q;
    const std::size_t stride = std::size_t{1} << (d - q);
    std::size_t rev[S];
    for (std::size_t k = 0; k < S; ++k) rev[k] = reverse_bits(static_cast<std::uint32_t>(k)) >> (32 - q);
    T a_tile[S * S];
    T b_tile[S * S];
    const std::size_t blocks = std::size_t{1} << middle;
    for (std::size_t b = 0; b < blocks; ++b) {
        // With no middle bits the shift would be by 32, which is undefined for a 32-bit value, so
        // that case is answered directly.
        const std::size_t rb = middle == 0 ? 0 : reverse_bits(static_cast<std::uint32_t>(b)) >> (32 - middle);
        // Blocks b and rb are exchanged together when the loop meets the smaller index, so the
        // larger one is skipped; handling it again would undo the exchange.
        if (rb < b) continue;
        T* xb = x + (b << q);
        T* xr = x + (rb << q);
        for (std::size_t a = 0; a < S; ++a) {
            for (std::size_t c = 0; c < S; ++c) {
                // Both tiles are copied out before anything is written, because each block's new
                // contents come from the other's old ones.
                a_tile[a * S + c] = xb[a * stride + c];
                b_tile[a * S + c] = xr[a * stride + c];
            }
        }
        for (std::size_t a = 0; a < S; ++a) {
            // Slot (a, b, c) takes the element from (rev c, rev b, rev a). For d = 8 and q = 3,
            // slot 40 is (1, 1, 0); its source is row 0 of block 2 at column 4, index 20, and
            // 00101000 reversed is indeed 00010100.
            for (std::size_t c = 0; c < S; ++c) xb[a * stride + c] = b_tile[rev[c] * S + rev[a]];
        }
        // A block that is its own image is complete after the first write, since both tiles held
        // the same rows.
        if (rb != b) {
            for (std::size_t a = 0; a < S; ++a) {
                for (std::size_t c = 0; c < S; ++c) xr[a * stride + c] = a_tile[rev[c] * S + rev[a]];
            }
        }
    }
}

// Bit-reversal permutation of both arrays; tiles of one cache line per row once the size allows.
template <class T>
void bit_reverse(std::span<const FftSwap> swaps, T* re, T* im, std::size_t n) {
    // A row is 8 doubles or 16 floats, 64 bytes either way.
    constexpr unsigned q = sizeof(T) == 8 ? 3 : 4;
    const unsigned d = static_cast<unsigned>(std::countr_zero(n));
    // Sizes below 256 doubles or 1024 floats use the swap list. From there up the list is ignored
    // and the tiles give the same order.
    if (d < 2 * q + 2) {
        apply_swaps(swaps, re, im, 0, swaps.size());
        return;
    }
    tiled_bit_reverse<T, q>(re, d);
    tiled_bit_reverse<T, q>(im, d);
}

// The two middle tiers share the AVX passes. The tables are defined in other translation units, so
// just their addresses are constants here.
constexpr TierTable<FftStages> kStageTiers{kSse2Stages, kAvxStages, kAvxStages, kAvx512Stages};

// The passes of `tier` or the widest below it whose vectors fit the size (the
// passes need n >= 2W); none below the narrowest.
template <class T>
const FftStages* fitting_stages(CpuTier tier, std::size_t n) noexcept {
    // The index is signed so that the loop can end below zero. The 32-byte AVX entry holds 8
    // floats and needs n >= 16, so a float transform of size 8 moves on to a narrower entry. A
    // null result tells run_stages to use the scalar loops.
    for (int t = static_cast<int>(tier); t >= 0; --t) {
        const FftStages& stages = kStageTiers.of(static_cast<CpuTier>(t));
        if (n >= 2 * (stages.bytes / sizeof(T))) return &stages;
    }
    return nullptr;
}

template <bool Inverse, class T>
void run_stages(const FftStages* stages, T* re, T* im, std::size_t n, const T* cs, const T* sn) {
    // Exact, because n is a power of two.
    const T f = T(1) / static_cast<T>(n);
    if (stages != nullptr) {
        // The choice must be made at compile time: a StagesOf<float> cannot bind to the reference
        // wanted for double.
        const StagesOf<T>& s = [stages]() -> const StagesOf<T>& {
            if constexpr (sizeof(T) == sizeof(float))
                return stages->f32;
            else
                return stages->f64;
        }();
        if constexpr (Inverse)
            s.inverse(re, im, n, cs, sn, f);
        else
            s.forward(re, im, n, cs, sn);
        return;
    }
    scalar_stages<Inverse>(re, im, n, cs, sn);
    if constexpr (Inverse) {
        // The scalar passes leave the inverse unscaled, whereas a tier's inverse receives f and
        // scales by itself.
        for (std::size_t k = 0; k < n; ++k) {
            re[k] *= f;
            im[k] *= f;
        }
    }
}

// Returns log2 of a valid size; stops the process otherwise.
unsigned checked_log2(std::uint64_t size) {
    // Zero and one are refused by the first test; the power-of-two test covers the rest.
    if (size < 2 || !std::has_single_bit(size)) orrin::stop("FFT size must be a power of two >= 2");
    const unsigned d = static_cast<unsigned>(std::countr_zero(size));
    // FftSwap stores 32-bit indices, and 2^32 is the largest size whose last index still fits.
    if (d > 32) orrin::stop("FFT size must fit the bit-reversal table");
    return d;
}

// Overloads keep the float tables in float arithmetic throughout, instead of rounding double
// results.
inline void sincos_of(float x, float& s, float& c) noexcept {
    s = math::sinf(x);
    c = math::cosf(x);
}
inline void sincos_of(double x, double& s, double& c) noexcept {
    s = math::sin(x);
    c = math::cos(x);
}

template <class T>
constexpr T kTwoPi = T(6.283185307179586);

// The lengths are checked before the permutation, which indexes both arrays up to n - 1 without
// further tests. The permutation must come first because the stages take bit-reversed input.
template <bool Inverse, class T>
void transform(const FftStages* stages, const PreparedFft<T>& fft, std::span<T> re, std::span<T> im) {
    const std::size_t n = static_cast<std::size_t>(fft.size());
    check(re.size() == n && im.size() == n, "FFT input length must equal the size");
    bit_reverse(fft.swaps(), re.data(), im.data(), n);
    run_stages<Inverse>(stages, re.data(), im.data(), n, fft.cos_table().data(), fft.sin_table().data());
}

template <bool Inverse, class T>
void transform_on(CpuTier tier, const PreparedFft<T>& fft, std::span<T> re, std::span<T> im) {
    // A tier above the processor's would run instructions it lacks, so the request is refused even
    // if the size would have led to narrower passes.
    check(tier <= cpu_tier(), "FFT tier not supported by this processor");
    transform<Inverse>(fitting_stages<T>(tier, static_cast<std::size_t>(fft.size())), fft, re, im);
}

// This machine's tier, chosen once.
template <bool Inverse, class T>
void transform_here(const PreparedFft<T>& fft, std::span<T> re, std::span<T> im) {
    // Set on the first call of each instantiation and just read afterwards.
    static const CpuTier machine = cpu_tier();
    transform<Inverse>(fitting_stages<T>(machine, static_cast<std::size_t>(fft.size())), fft, re, im);
}

}  // namespace

template <class T>
void forward_on(CpuTier tier, const PreparedFft<T>& fft, std::span<T> re, std::span<T> im) {
    transform_on<false>(tier, fft, re, im);
}

template <class T>
void inverse_on(CpuTier tier, const PreparedFft<T>& fft, std::span<T> re, std::span<T> im) {
    transform_on<true>(tier, fft, re, im);
}

template <class T>
void forward_scalar(const PreparedFft<T>& fft, std::span<T> re, std::span<T> im) {
    transform<false>(nullptr, fft, re, im);
}

template <class T>
void inverse_scalar(const PreparedFft<T>& fft, std::span<T> re, std::span<T> im) {
    transform<true>(nullptr, fft, re, im);
}

// The template bodies exist in this source file alone, so other units link against these
// instantiations.
template void forward_on<float>(CpuTier, const PreparedFft<float>&, std::span<float>, std::span<float>);
template void forward_on<double>(CpuTier, const PreparedFft<double>&, std::span<double>, std::span<double>);
template void inverse_on<float>(CpuTier, const PreparedFft<float>&, std::span<float>, std::span<float>);
template void inverse_on<double>(CpuTier, const PreparedFft<double>&, std::span<double>, std::span<double>);
template void forward_scalar<float>(const PreparedFft<float>&, std::span<float>, std::span<float>);
template void forward_scalar<double>(const PreparedFft<double>&, std::span<double>, std::span<double>);
template void inverse_scalar<float>(const PreparedFft<float>&, std::span<float>, std::span<float>);
template void inverse_scalar<double>(const PreparedFft<double>&, std::span<double>, std::span<double>);

}  // namespace detail

// Fills the first twiddle block from sine and cosine, derives the smaller blocks by copying, then
// lists the swaps. The size is validated before any storage is reserved, so a bad size stops the
// process without a large allocation.
template <class T>
PreparedFft<T>::PreparedFft(std::uint64_t size) : size_(size) {
    const unsigned d = detail::checked_log2(size);
    const FftTableLengths lengths = table_lengths(size);
    cos_.reserve(lengths.cos_entries);
    sin_.reserve(lengths.sin_entries);
    swaps_.reserve(lengths.swap_pairs);

    const std::uint64_t half = size / 2;
    const T n = static_cast<T>(size);
    for (std::uint64_t j = 0; j < half; ++j) {
        // The product is formed before the division; dividing by a power of two adds no rounding,
        // so the angle's error comes from the steps before it. Tests repeat this exact order to
        // compare bits.
        const T theta = (static_cast<T>(j) * detail::kTwoPi<T>) / n;
        T s;
        T c;
        detail::sincos_of(theta, s, c);
        cos_.push_back(c);
        sin_.push_back(s);
    }
    // Later blocks copy every 2^s-th entry of the first, so equal angles have equal bits.
    for (unsigned s = 1; s < d; ++s) {
        const std::uint64_t step = std::uint64_t{1} << s;
        for (std::uint64_t j = 0; j < half; j += step) {
            cos_.push_back(cos_[j]);
            sin_.push_back(sin_[j]);
        }
    }
    for (std::uint64_t i = 0; i < size; ++i) {
        const std::uint32_t r32 = detail::reverse_bits(static_cast<std::uint32_t>(i));
        const std::uint64_t r = d == 32 ? r32 : (r32 >> (32 - d));
        // Keeping i < r lists a pair once and drops indices that are their own reversal. Listing a
        // pair twice would swap it back.
        if (i < r) swaps_.push_back(FftSwap{static_cast<std::uint32_t>(i), static_cast<std::uint32_t>(r)});
    }
    check(cos_.size() == lengths.cos_entries && swaps_.size() == lengths.swap_pairs,
          "FFT tables do not have their planned lengths");
}

template <class T>
FftTableLengths PreparedFft<T>::table_lengths(std::uint64_t size) {
    const unsigned d = detail::checked_log2(size);
    // An index is its own reversal when its d bits read the same both ways, which leaves (d + 1) /
    // 2 free bits. For size 8 these are 0, 2, 5 and 7, so (8 - 4) / 2 = 2 pairs remain.
    const std::uint64_t fixed_points = std::uint64_t{1} << ((d + 1) / 2);
    return FftTableLengths{size - 1, size - 1, (size - fixed_points) / 2};
}

template <class T>
void PreparedFft<T>::check_lengths(std::size_t re, std::size_t im) const {
    // Called first by the member transforms, so a wrong length is reported with both numbers
    // before any element moves.
    if (re != size_) orrin::stop(fmt::format("FFT real part has {} elements, expected the size {}", re, size_));
    if (im != size_) orrin::stop(fmt::format("FFT imaginary part has {} elements, expected the size {}", im, size_));
}

template <class T>
void PreparedFft<T>::forward(std::span<T> re, std::span<T> im) const {
    check_lengths(re.size(), im.size());
    detail::transform_here<false>(*this, re, im);
}

template <class T>
void PreparedFft<T>::inverse(std::span<T> re, std::span<T> im) const {
    check_lengths(re.size(), im.size());
    detail::transform_here<true>(*this, re, im);
}

// Spends one budget on swaps first and then on butterflies, in the order of the whole transform.
// The same arrays must come back with the cursor on the next call, as they hold the partial
// result.
template <class T>
bool PreparedFft<T>::forward_steps(std::span<T> re, std::span<T> im, FftCursor& cursor, std::uint64_t budget) const {
    check_lengths(re.size(), im.size());
    const std::uint64_t n = size_;
    const std::uint64_t butterflies = n / 2;
    // A cursor from another size or a corrupted one would index outside the arrays.
    check(cursor.swaps_done <= swaps_.size() && cursor.position <= butterflies &&
              (cursor.half == 0 || (std::has_single_bit(cursor.half) && cursor.half <= n)),
          "FFT cursor does not belong to this transform");

    // Saturates because a huge budget added to a nonzero count would wrap and look small.
    const std::uint64_t wanted = saturating_add(cursor.swaps_done, budget);
    const std::uint64_t end = std::min<std::uint64_t>(wanted, swaps_.size());
    detail::apply_swaps<T>(swaps_, re.data(), im.data(), cursor.swaps_done, end);
    // Nonzero just when the whole swap list is done, so no butterfly runs on a partly permuted
    // signal. For size 8 and budget 3, two swaps leave 1.
    std::uint64_t remaining = wanted - end;
    cursor.swaps_done = end;

    // Even a call with budget 0 moves a fresh cursor from half 0 to half 1.
    std::uint64_t half = cursor.half == 0 ? 1 : cursor.half;
    cursor.half = half;
    if (remaining == 0 || half >= n) return half == n;

    std::uint64_t position = cursor.position;
    T* r = re.data();
    T* i = im.data();
    do {
        const std::uint64_t reach = saturating_add(position, remaining);
        const std::uint64_t limit = std::min(butterflies, reach);
        const std::uint64_t b = n - 2 * half;
        for (std::uint64_t p = position; p < limit; ++p) {
            // Butterfly p of a stage lies in group p / half at offset j, so its even index is 2(p
            // - j) + j. With half = 2 and p = 3, j is 1 and the pair is 5 and 7.
            const std::uint64_t j = p & (half - 1);
            const std::uint64_t e = 2 * p - j;
            const std::uint64_t o = e + half;
            detail::scalar_butterfly<false>(r[e], i[e], r[o], i[o], cos_[b + j], sin_[b + j]);
        }
        position = limit;
        // Reaching the end exactly also advances the stage, so a returned cursor rests at position
        // 0 of the next half-size and a finished one at {swaps, N, 0}.
        if (reach >= butterflies) {
            half *= 2;
            position = 0;
        }
        remaining = reach - limit;
    } while (remaining > 0 && half < n);
    cursor.half = half;
    cursor.position = position;
    return half == n;
}

// Supplies the definitions that the header's extern template declarations promise.
template class PreparedFft<float>;
template class PreparedFft<double>;

}  // namespace orrin::fft

namespace orrin::fft {

// Shares run_stages with forward but leaves out bit_reverse, so input in natural order gives a
// wrong spectrum without an error. Sizes too small for vectors still work through the scalar
// loops.
template <class T>
void forward_of_reversed(const PreparedFft<T>& fft, std::span<T> re, std::span<T> im) {
    const std::size_t n = static_cast<std::size_t>(fft.size());
    check(re.size() == n && im.size() == n, "FFT input length must equal the size");
    static const CpuTier machine = cpu_tier();
    detail::run_stages<false>(detail::fitting_stages<T>(machine, n), re.data(), im.data(), n, fft.cos_table().data(),
                              fft.sin_table().data());
}

template void forward_of_reversed<float>(const PreparedFft<float>&, std::span<float>, std::span<float>);
template void forward_of_reversed<double>(const PreparedFft<double>&, std::span<double>, std::span<double>);

}  // namespace orrin::fft

namespace orrin::fft {
namespace detail {

// Takes the tier's entry directly, without fitting_stages: 64 elements are at least two vectors
// even at 16 float lanes. The length check matters because there is no scalar fallback for the
// transposed layout.
template <class T>
void forward_of_reversed_blocked_on(CpuTier tier, const PreparedFft<T>& fft, std::span<T> re, std::span<T> im) {
    const std::size_t n = static_cast<std::size_t>(fft.size());
    check(n >= 64 && re.size() == n && im.size() == n, "blocked FFT input of its size, at least 64");
    check(tier <= cpu_tier(), "FFT tier not supported by this processor");
    const FftStages& stages = kStageTiers.of(tier);
    const T* cs = fft.cos_table().data();
    const T* sn = fft.sin_table().data();
    if constexpr (sizeof(T) == sizeof(float))
        stages.f32.forward_blocked(re.data(), im.data(), n, cs, sn);
    else
        stages.f64.forward_blocked(re.data(), im.data(), n, cs, sn);
}

template void forward_of_reversed_blocked_on<float>(CpuTier, const PreparedFft<float>&, std::span<float>,
                                                    std::span<float>);
template void forward_of_reversed_blocked_on<double>(CpuTier, const PreparedFft<double>&, std::span<double>,
                                                     std::span<double>);

}  // namespace detail

template <class T>
void forward_of_reversed_blocked(const PreparedFft<T>& fft, std::span<T> re, std::span<T> im) {
    // Passing the processor's own tier always meets the tier check in the call below.
    static const CpuTier machine = cpu_tier();
    detail::forward_of_reversed_blocked_on(machine, fft, re, im);
}

template void forward_of_reversed_blocked<float>(const PreparedFft<float>&, std::span<float>, std::span<float>);
template void forward_of_reversed_blocked<double>(const PreparedFft<double>&, std::span<double>, std::span<double>);

}  // namespace orrin::fft
