// The Additive node's frame: up to 64 sine partials of the fundamental, each
// with its ratio, signed level, phase offset and contour envelope, faded out
// towards the band limit. Partials that are silent skip the sine but keep
// their phase and envelope running.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "orrin/synth/modular/nodes/additive/partials.hpp"
#include "orrin/synth/modular/nodes/state/kernels.hpp"

namespace orrin::synth {

inline constexpr std::size_t kAdditiveFirstPartial = 7;

// Each partial's step (cycles per sample) and band-limit fade, kept while
// the fundamental, the rate and every ratio keep their bits; and the
// sounding partials (level and fade not zero) in order, kept while the steps
// and every level keep theirs. `rows` is the last frame's ratio, level,
// phase offset and envelope amount of each partial: while they keep their
// bits, the ratios, levels, offsets and envelope factors of that frame stand.
struct PartialStepCache {
    std::vector<float> rows;
    std::vector<double> ratios;
    std::vector<double> steps;
    std::vector<double> fades;
    std::vector<double> levels;
    std::vector<double> offsets;
    std::vector<float> factors;
    std::vector<std::uint8_t> sounding;
    std::uint64_t f0_bits = 0;
    std::uint64_t rate_bits = 0;
    std::size_t count = 0;           // partials the kept steps cover; 0: none
    std::size_t row_count = 0;       // partials `rows` holds
    std::size_t sounding_count = 0;  // valid while sounding_kept
    bool sounding_kept = false;
};

struct AdditiveState {
    PartialBank bank;
    PartialStepCache steps;

    // Partials from parameter 7 on, phases from the note start phase (row 5).
    static AdditiveState create(std::size_t partials, bool shared_cache, Parameters p, float rate);
};

// A voice's note start: every partial's envelope restarts; with "Restart
// phase on note" (row 6) the phases start again from row 5.
void additive_note_start(AdditiveState& state, Parameters p) noexcept;
// Voice reset: phases from row 5, envelopes idle.
void additive_reset(AdditiveState& state, Parameters p) noexcept;

// A run of the node's samples pushed in order, each with the bits and the
// state additive_step gives it. A sample whose frame holds (no change
// flagged, the rows, steps, sounding partials and envelope factors as the
// last frame left them, the same pitch bits) waits, its envelopes stepped
// when they move under amounts of 0: the waiting samples' phases go frame by
// frame, their sines and sums in lanes of samples. Any other sample first
// lets the waiting ones finish, then takes additive_step itself.
class AdditiveRun {
public:
    static constexpr std::size_t kCapacity = 64;

    // `p` are the node's parameters; they change only before a push that
    // flags a change.
    AdditiveRun(AdditiveState& state, Parameters p, float rate) noexcept;

    // One sample: its inputs, additive_step's changed flag, its output.
    void push(Inputs in, bool parameters_changed, float* out) noexcept;
    // The waiting samples' outputs; the run must finish before its state is
    // used otherwise.
    void finish() noexcept;

private:
    // The sample through additive_step, after the waiting ones.
    void step(Inputs in, bool parameters_changed, float* out) noexcept;
    bool frame_holds() const noexcept;
    bool amounts_zero() const noexcept;

    AdditiveState& state_;
    Parameters p_;
    float rate_;
    std::size_t n_;
    float fine_;  // p_[2] / 100, the pitch law's fine tune, once per change of p_
    bool held_ = false;
    bool amounts_zero_ = false;  // every partial's envelope amount
    double level_ = 0.0;         // the waiting samples' output level
    std::size_t count_ = 0;
    std::array<double, kCapacity> pm_;
    std::array<float*, kCapacity> out_;
};

}  // namespace orrin::synth
