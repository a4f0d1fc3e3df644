// The filter bank node: fourteen filters (lowpass, twelve bands, highpass)
// with a level each, a dry/wet mix and an output gain, tuned with the voice's
// note by key tracking.
#pragma once

#include <cstdint>
#include <limits>

#include "orrin/filter/bank/filter_bank.hpp"
#include "orrin/synth/modular/nodes/state/kernels.hpp"

namespace orrin::synth {

struct FilterBankNodeState {
    filter::FilterBank bank;
    float gain_db = std::numeric_limits<float>::quiet_NaN();  // compared bit for bit
    float gain = 1.0f;

    explicit FilterBankNodeState(float rate) noexcept : bank(rate) {}
};

}  // namespace orrin::synth
