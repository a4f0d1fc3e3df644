// The four basic waveform shapes of an oscillator phase, as the sync
// oscillators evaluate them, four shapes at once from a packed code.
#pragma once

#include <array>
#include <cstdint>

namespace orrin::synth {

// A phase with its two stored offsets: the first applies when `flag` is set and
// `stored` is exactly 0, else the second.
struct SyncPhaseRecord {
    double phase = 0.0;
    double first_offset = 0.0;
    double second_offset = 0.0;
    double stored = 0.0;
    bool flag = false;
};

// Shape 0 sin(2 pi b), 1 2b - 1, 2 +1 below the pulse width else -1,
// 3 1 - 4|b - 0.5|, with b the offset phase reduced to [0, 1) (a non-finite
// phase counts as 0). Other codes give 0.
double sync_shape(const SyncPhaseRecord& record, std::uint8_t shape, double pulse_width) noexcept;

// Four shapes from the four bytes of `codes`, lowest byte first.
std::array<double, 4> sync_shapes(const SyncPhaseRecord& record, std::uint32_t codes, double pulse_width) noexcept;

}  // namespace orrin::synth
