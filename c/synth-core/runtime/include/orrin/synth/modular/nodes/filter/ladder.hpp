// The binary32 `ladder_filter` node: key-tracked cutoff, the four-stage
// ladder of the filter core and its eight response taps, scaled by the
// output gain. 2^(st/12) and 10^(dB/20) are redone only when their input
// changes bit for bit.
#pragma once

#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "orrin/base/bit_cast.hpp"
#include "orrin/filter/ladder/core.hpp"
#include "orrin/filter/ladder/response.hpp"
#include "orrin/synth/modular/nodes/filter/precise.hpp"
#include "orrin/synth/modular/nodes/filter/svf.hpp"
#include "orrin/synth/modular/runtime/note_context.hpp"

namespace orrin::synth {

struct LadderNodeState {
    KeyTracking tracking;  // last pitch offset and its ratio
    filter::LadderDesign ladder;
    LadderMode response = LadderMode::Lowpass;  // the row the slope tap blends
    std::uint32_t gain_db_bits = 0x7fc00000u;   // a NaN: the first frame computes
    float gain_factor = 1.0f;

    LadderNodeState(float rate, LadderMode mode) noexcept : ladder(rate), response(mode) {}
};

namespace ladder_node {

// Parameter rows.
inline constexpr std::size_t kCutoff = 0, kResonance = 1, kKeyTracking = 2, kDrive = 3, kSaturation = 4,
                             kCompensation = 5, kSlope = 6, kOutputGain = 7;
// Input ports.
inline constexpr std::size_t kAudio = 0, kCutoffOffset = 1, kResonanceOffset = 2, kDriveOffset = 3;

// 10^(db / 20) by the own kernel (out of line: its kernels have internal linkage).
float gain_factor(float db) noexcept;

// Sanitised as the binary64 node does, so both numerics agree on odd gains.
inline float output_gain(LadderNodeState& s, float stored_db) noexcept {
    const float db = static_cast<float>(gain_db_sanitize(stored_db, -36.0, 12.0));
    if (orrin::bit_cast<std::uint32_t>(db) != s.gain_db_bits) {
        s.gain_db_bits = orrin::bit_cast<std::uint32_t>(db);
        s.gain_factor = gain_factor(db);
    }
    return s.gain_factor;
}

}  // namespace ladder_node

// The ladder step's halves around its filter sample, for steps of several
// voices whose samples are processed together: the tuning, which returns the
// audio input, and the outputs of the sample's response. Inline: the voices'
// step calls them for every voice and sample.
inline float ladder_node_tune(LadderNodeState& s, Inputs in, Parameters p, const NoteContext& note) noexcept {
    namespace n = ladder_node;
    const float ratio = s.tracking.factor(note.note, p[n::kKeyTracking], in[n::kCutoffOffset]);
    s.ladder.set(p[n::kCutoff] * ratio, p[n::kResonance] + in[n::kResonanceOffset], p[n::kDrive] + in[n::kDriveOffset],
                 p[n::kSaturation], p[n::kCompensation]);
    return in[n::kAudio];
}

// What the outputs take from the controls: the row the slope blends, where
// the slope falls in it and the output gain; worked out once for a run whose
// controls hold.
struct LadderWrite {
    std::size_t row = filter::kLadderLowPassRow;
    filter::LadderSlopeTap<float> slope;
    float gain = 1.0f;
};

inline LadderWrite ladder_node_write_plan(LadderNodeState& s, Parameters p) noexcept {
    namespace n = ladder_node;
    const std::size_t row = s.response == LadderMode::Highpass ? filter::kLadderHighPassRow : filter::kLadderLowPassRow;
    filter::detail::check_slope_row(row);
    const float gain = n::output_gain(s, p[n::kOutputGain]);
    return {row, filter::ladder_slope_tap(p[n::kSlope]), gain};
}

inline void ladder_node_write(const LadderWrite& w, const filter::LadderResponse& r, Outputs out) noexcept {
    write_ladder_outputs(r, filter::ladder_slope_blend(r.rows[w.row], w.slope), w.gain, out);
}

inline void ladder_node_write(LadderNodeState& s, const filter::LadderResponse& r, Parameters p, Outputs out) noexcept {
    ladder_node_write(ladder_node_write_plan(s, p), r, out);
}

}  // namespace orrin::synth
