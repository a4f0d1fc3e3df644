#include "orrin/synth/modular/nodes/filter/ladder.hpp"

#include <algorithm>
#include <bit>
#include <cmath>

#include "orrin/filter/ladder/response.hpp"
#include "orrin/synth/modular/nodes/filter/precise.hpp"

namespace orrin::synth {

namespace {

// Parameter rows.
constexpr std::size_t kCutoff = 0, kResonance = 1, kKeyTracking = 2, kDrive = 3, kSaturation = 4, kCompensation = 5,
                      kSlope = 6, kOutputGain = 7;
// Input ports.
constexpr std::size_t kAudio = 0, kCutoffOffset = 1, kResonanceOffset = 2, kDriveOffset = 3;

// Sanitised as the binary64 node does, so both numerics agree on odd gains.
float output_gain(LadderNodeState& s, float stored_db) noexcept {
    const float db = static_cast<float>(gain_db_sanitize(stored_db, -36.0, 12.0));
    if (std::bit_cast<std::uint32_t>(db) != s.gain_db_bits) {
        s.gain_db_bits = std::bit_cast<std::uint32_t>(db);
        s.gain_factor = std::pow(10.0f, db / 20.0f);
    }
    return s.gain_factor;
}

}  // namespace

float ladder_node_tune(LadderNodeState& s, Inputs in, Parameters p, const NoteContext& note) noexcept {
    const float ratio = s.tracking.factor(note.note, p[kKeyTracking], in[kCutoffOffset]);
    s.ladder.set(p[kCutoff] * ratio, p[kResonance] + in[kResonanceOffset], p[kDrive] + in[kDriveOffset], p[kSaturation],
                 p[kCompensation]);
    return in[kAudio];
}

void ladder_node_write(LadderNodeState& s, const filter::LadderResponse& r, Parameters p, Outputs out) noexcept {
    const std::size_t row = s.response == LadderMode::Highpass ? filter::kLadderHighPassRow : filter::kLadderLowPassRow;
    const float gain = output_gain(s, p[kOutputGain]);
    write_ladder_outputs(r, filter::ladder_slope_response(r, row, p[kSlope]), gain, out);
}

void ladder_node_step(LadderNodeState& s, Inputs in, Parameters p, const NoteContext& note, Outputs out,
                      float) noexcept {
    const float audio = ladder_node_tune(s, in, p, note);
    ladder_node_write(s, s.ladder.process(audio), p, out);
}

}  // namespace orrin::synth
