// Instruction-set tiers of the prepared FFT's butterfly passes: one table entry
// per tier, this machine's chosen once per process (narrower entries take sizes
// too small for its vectors). Tests run every tier the processor runs against
// the scalar passes to prove equal bits.
#pragma once

#include <cstdint>
#include <span>

#include "orrin/base/cpu/features.hpp"
#include "orrin/fft/prepared/fft.hpp"

namespace orrin::fft::detail {

// The transforms with the passes of a tier, which this processor must run.
template <class T>
void forward_on(CpuTier tier, const PreparedFft<T>& fft, std::span<T> re, std::span<T> im);
template <class T>
void inverse_on(CpuTier tier, const PreparedFft<T>& fft, std::span<T> re, std::span<T> im);

// The transforms with the scalar passes alone: the bits every tier gives.
template <class T>
void forward_scalar(const PreparedFft<T>& fft, std::span<T> re, std::span<T> im);
template <class T>
void inverse_scalar(const PreparedFft<T>& fft, std::span<T> re, std::span<T> im);

}  // namespace orrin::fft::detail

namespace orrin::fft::detail {

// forward_of_reversed_blocked with the passes of a tier, which this processor must run.
template <class T>
void forward_of_reversed_blocked_on(CpuTier tier, const PreparedFft<T>& fft, std::span<T> re, std::span<T> im);

}  // namespace orrin::fft::detail
