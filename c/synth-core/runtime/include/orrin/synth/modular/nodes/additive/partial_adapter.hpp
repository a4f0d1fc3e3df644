// The Additive node's frame: up to 64 sine partials of the fundamental, each
// with its ratio, signed level, phase offset and contour envelope, faded out
// towards the band limit. Partials that are silent skip the sine but keep
// their phase and envelope running.
#pragma once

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

}  // namespace orrin::synth
