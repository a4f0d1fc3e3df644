/*
 * Steps the binary64 ladder node by one sample. Key tracking and the input offsets set the ladder,
 * the audio passes through it, and filter mode and slope reduce the response to one tap before the
 * outputs are written.
 */
#include "orrin/synth/modular/nodes/filter/precise.hpp"

#include <algorithm>

#include "orrin/filter/ladder/response.hpp"

namespace orrin::synth {

namespace {

// Parameter rows.
constexpr std::size_t kCutoff = 0, kResonance = 1, kKeyTracking = 2, kDrive = 3, kSaturation = 4, kCompensation = 5,
                      kPreciseSlope = 6, kOutputGain = 7;
// Input ports.
constexpr std::size_t kAudio = 0, kCutoffOffset = 1, kResonanceOffset = 2, kDriveOffset = 3;

}  // namespace

void ladder_node_step_binary64(NativeLadderNodeState& state, WideInputs in, WideParameters p,
                               const WideNoteContext& note, WideOutputs out, float) noexcept {
    const double factor = state.tracking.factor(note.note, p[kKeyTracking], in[kCutoffOffset]);
    // The cutoff is scaled by the tracking factor, whereas the resonance and drive offsets are
    // added.
    state.ladder.set_binary64(p[kCutoff] * factor, p[kResonance] + in[kResonanceOffset], p[kDrive] + in[kDriveOffset],
                              p[kSaturation], p[kCompensation]);
    const filter::LadderResponse64 r = state.ladder.process_binary64(in[kAudio]);
    const std::size_t row =
        state.response == LadderMode::Highpass ? filter::kLadderHighPassRow : filter::kLadderLowPassRow;
    const double tap = filter::ladder_slope_response_binary64(r, row, p[kPreciseSlope]);
    // A non-finite gain reads as 0 dB, which is a factor of 1.
    const double gain = state.output_gain.factor(gain_db_sanitize(p[kOutputGain], -36.0, 12.0));
    write_ladder_outputs(r, tap, gain, out);
}

}  // namespace orrin::synth
