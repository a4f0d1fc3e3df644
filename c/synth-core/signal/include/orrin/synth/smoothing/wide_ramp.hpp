// The state of a wide-precision parameter ramp: the current value kept as an
// unevaluated double-double sum scaled by 2^512, so that the tiny steps of a
// long ramp towards a nearby target are not lost, plus the plain target and
// the one-pole coefficient. Nothing here allocates.
#pragma once

namespace orrin::synth {

struct WideRampState {
    double high = 0.0;  // value × 2^512 ...
    double low = 0.0;   // ... plus what high cannot hold
    double target = 0.0;
    double coefficient = 1.0;  // 1 jumps straight to the target

    friend bool operator==(const WideRampState&, const WideRampState&) = default;
};

// A ramp resting at `value` (0 when not finite or beyond the binary32 range)
// that moves towards its target with the time constant max(rate, 1) × ms /
// 1000 samples; a time constant that is not finite or not above 2^-52 jumps.
WideRampState ramp_state_new(double value, double ms, double rate) noexcept;

// The binary64 nearest to (high + low) × 2^-512, also where the result falls
// below the normal range.
double two_sum_rescaled(double high, double low) noexcept;

}  // namespace orrin::synth
