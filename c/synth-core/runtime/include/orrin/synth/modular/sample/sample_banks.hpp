// Interleaved sample banks and the gathering of one channel out of them.
#pragma once

#include <cstddef>
#include <span>
#include <vector>

namespace orrin::synth::sample_banks {

struct Bank {
    std::span<const float> values;  // interleaved frames
    std::size_t channels = 1;
};

// The channel's values of every bank in order, then of the trailing bank.
// A channel past a bank's channel count stops the process.
std::vector<float> gather_channel(std::span<const Bank> banks, const Bank* trailing, std::size_t channel);

}  // namespace orrin::synth::sample_banks
