// The wavefolder node: a triangle fold of period 4 whose alias products are
// mostly removed by averaging the transfer analytically over the interval the
// normalised signal crossed since the previous sample.
#pragma once

#include "orrin/synth/modular/nodes/state/kernels.hpp"

namespace orrin::synth {

struct WavefolderState {
    float drive = 2.0f;
    float bias = 0.0f;
    float threshold = 1.0f;
    float mix = 1.0f;
    float output_gain = 1.0f;
    float output_offset = 0.0f;
    double previous_input = 0.0;
    double previous_position = 0.0;
    bool reset_high = false;

    // Clears the interval endpoints (note start with the reset option on, voice reset).
    void clear() noexcept {
        previous_input = 0.0;
        previous_position = 0.0;
        reset_high = false;
    }
};

// The triangle transfer (period 4, peak 1) and its antiderivative.
double wavefolder_fold(double x) noexcept;
double wavefolder_fold_integral(double x) noexcept;
// The average of the transfer between two normalised positions.
double wavefolder_interval_average(double from, double to) noexcept;

}  // namespace orrin::synth
