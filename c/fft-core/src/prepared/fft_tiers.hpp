// Instruction-set tiers of the prepared FFT's butterfly passes. The transforms
// pick the widest tier the processor supports once per process (narrower tiers
// take sizes too small for its vectors); tests run every supported tier against
// the scalar passes to prove equal bits.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "orrin/fft/prepared/fft.hpp"

namespace orrin::fft::detail {

enum class FftTier : std::uint8_t { Scalar, Sse2, Avx, Avx512 };

// "scalar", "sse2", "avx", "avx512f".
std::string_view fft_tier_name(FftTier tier) noexcept;

bool tier_supported(FftTier tier) noexcept;
FftTier active_tier() noexcept;

// forward / inverse on an explicit tier (which must be supported).
template <class T>
void forward_on(FftTier tier, const PreparedFft<T>& fft, std::span<T> re, std::span<T> im);
template <class T>
void inverse_on(FftTier tier, const PreparedFft<T>& fft, std::span<T> re, std::span<T> im);

}  // namespace orrin::fft::detail
