/*
 * Adapts a sample player and a grain cloud to the node ports. Each step turns parameter rows plus
 * modulation inputs into a settings struct, derives a signed playback increment from speed and
 * pitch, steps the engine once and scales its stereo frame by level and gain. Gates, triggers and
 * switches count as on from 0.5 upwards. The engines and the pitch cache live in the state structs
 * and persist between steps, while the settings are rebuilt on every step.
 */
#include "orrin/synth/modular/nodes/adapters/sample.hpp"

#include <algorithm>
#include <cmath>

#include "orrin/base/assert.hpp"
#include "orrin/base/saturating.hpp"
#include "orrin/synth/modular/nodes/adapters/noise.hpp"

namespace orrin::synth {

namespace {

namespace player_in {
constexpr std::size_t kSpeedOffset = 3, kPositionOffset = 4, kGate = 5, kTrigger = 6, kCrossfadeOffset = 7, kGain = 8,
                      kFreeze = 9;
}
namespace player_row {
constexpr std::size_t kLevel = 3, kSpeed = 4, kStart = 5, kEnd = 6, kNoteStart = 7, kMode = 8, kOverlap = 9,
                      kOverlapShape = 10, kRestart = 11, kFreeze = 12, kDisplacement = 13, kPositionAmount = 14;
}
namespace grain_in {
constexpr std::size_t kSpeedOffset = 3, kPositionOffset = 4, kDensityOffset = 5, kSizeOffset = 6, kGate = 7,
                      kTrigger = 8, kPanOffset = 9, kFreeze = 10, kGain = 11;
}
namespace grain_row {
constexpr std::size_t kLevel = 3, kSpeed = 4, kScan = 5, kStart = 6, kEnd = 7, kDensity = 8, kDuration = 9,
                      kPositionSpread = 10, kPitchSpread = 11, kBalance = 12, kPanSpread = 13, kGainSpread = 14,
                      kDurationSpread = 15, kIntervalSpread = 16, kReverse = 17, kWindow = 18, kWindowWidth = 19,
                      kWindowPeak = 20, kScanRate = 21, kRestart = 22, kFreeze = 23, kEdge = 24, kSeed = 25,
                      kPositionAmount = 26;
}

// A non-finite rate becomes 48000 before the clamp, because std::clamp would pass NaN through. The
// result is at least 8000, so it can be used as a divisor.
double node_rate(float rate) noexcept {
    return std::isfinite(rate) ? std::clamp(double(rate), 8000.0, 1536000.0) : 48000.0;
}

// Playback increment: signed speed held to ±4, times the pitch against the
// sample's reference frequency.
double increment(PitchCache& cache, Inputs in, Parameters p, std::size_t speed_row, std::size_t speed_input,
                 float reference) noexcept {
    // The clamp applies after the offset is added, and to speed alone; the pitch ratio is not
    // limited here. For example, row 1.5 plus input 0.5 gives 2, and a pitch of 880 against a
    // reference of 440 gives an increment of 4. A negative speed gives a negative increment.
    const float speed = std::clamp(p[speed_row] + in[speed_input], -4.0f, 4.0f);
    return double(speed) * (double(node_pitch_frequency(cache, in, p)) / double(reference));
}

}  // namespace

// Stored values above 2 end up as mode 2, so a stored 7 selects the same mode as 2.
std::uint8_t sample_loop_mode_from(float stored) noexcept { return std::min<std::uint8_t>(saturating_byte(stored), 2); }

SamplePlayerState SamplePlayerState::create(PreparedSampleHandle sample, std::uint32_t sample_rate,
                                            float reference_frequency, float rate) {
    // Source frames per output sample: a 24000 Hz sample on a 48000 Hz node gives 0.5. The player
    // receives it here because increment() covers speed and pitch but not the difference in sample
    // rates.
    const double ratio = double(sample_rate) / node_rate(rate);
    return SamplePlayerState{.player = SamplePlayer(std::move(sample), ratio),
                             .rate_ratio = ratio,
                             .reference_frequency = reference_frequency,
                             .pitch_cache = {}};
}

void sample_player_step(SamplePlayerState& s, Inputs in, Parameters p, Outputs out, float) noexcept {
    using namespace player_row;
    // kPositionAmount and player_in::kFreeze are the highest indices read directly in this
    // function, so one check covers its row, input and output accesses.
    orrin::check(p.size() > kPositionAmount && in.size() > player_in::kFreeze && out.size() >= 4,
                 "sample player port slot");
    const SamplePlayerSettings settings{.sample_start = p[kStart],
                                        .sample_end = p[kEnd],
                                        .sample_offset = p[kNoteStart],
                                        .crossfade = p[kOverlap] + in[player_in::kCrossfadeOffset],
                                        .crossfade_curve = p[kOverlapShape],
                                        .loop_mode = sample_loop_mode_from(p[kMode]),
                                        .retrigger = p[kRestart] >= 0.5f,
                                        .freeze = p[kFreeze] >= 0.5f || in[player_in::kFreeze] >= 0.5f};
    const double step = increment(s.pitch_cache, in, p, kSpeed, player_in::kSpeedOffset, s.reference_frequency);
    // The input is scaled by its amount row while the fixed displacement is added unscaled, so an
    // amount of 0 leaves just the fixed part.
    const float displacement = in[player_in::kPositionOffset] * p[kPositionAmount] + p[kDisplacement];
    const SamplePlayerFrame f =
        s.player.step(settings, in[player_in::kGate] >= 0.5f, in[player_in::kTrigger] >= 0.5f, step, displacement);
    const float gain = p[kLevel] * in[player_in::kGain];
    out[0] = f.left * gain;
    out[1] = f.right * gain;
    const std::uint64_t frames = s.player.sample().frames();
    // Dividing by the last frame index maps the position to 0..1: with 101 frames, position 25
    // reports 0.25. Samples of zero or one frame use 1, which avoids a division by zero and the
    // unsigned wrap of frames - 1.
    const double span = frames > 1 ? double(frames - 1) : 1.0;
    out[2] = static_cast<float>(std::clamp(f.position / span, 0.0, 1.0));
    out[3] = f.finished ? 1.0f : 0.0f;
}

// Builds the settings from parameters alone; granular_step then overwrites the fields that have
// modulation inputs. The window and edge rows saturate at their highest choice, and the seed uses
// the same word conversion as the noise node.
GrainWindowSettings granular_settings_from(Parameters p) noexcept {
    using namespace grain_row;
    orrin::check(p.size() > kPositionAmount, "granular parameter slot");
    return GrainWindowSettings{.sample_start = p[kStart],
                               .sample_end = p[kEnd],
                               .position = p[kScan],
                               .scan_rate = p[kScanRate],
                               .rate = p[kDensity],
                               .grain_timing_spread = p[kIntervalSpread],
                               .grain_size = p[kDuration],
                               .grain_size_spread = p[kDurationSpread],
                               .grain_position_spread = p[kPositionSpread],
                               .grain_pitch_spread = p[kPitchSpread],
                               .grain_reverse_chance = p[kReverse],
                               .pan = p[kBalance],
                               .grain_pan_spread = p[kPanSpread],
                               .grain_gain_spread = p[kGainSpread],
                               .grain_window_width = p[kWindowWidth],
                               .grain_window_skew = p[kWindowPeak],
                               .random_seed = noise_seed_word(p[kSeed]),
                               .grain_window_shape = std::min<std::uint8_t>(saturating_byte(p[kWindow]), 3),
                               .grain_boundary_mode = std::min<std::uint8_t>(saturating_byte(p[kEdge]), 2),
                               .retrigger = p[kRestart] >= 0.5f,
                               .freeze = p[kFreeze] >= 0.5f};
}

void granular_step(GranularState& s, Inputs in, Parameters p, Outputs out, float) noexcept {
    using namespace grain_in;
    orrin::check(in.size() > kGain && out.size() >= 5, "granular port slot");
    // This call must come before the row reads below, since it holds the check on the parameter
    // count.
    GrainWindowSettings settings = granular_settings_from(p);
    // From here the modulated fields replace their unmodulated values. The position input is
    // scaled by an amount row, whereas the density, size and pan offsets are added directly.
    settings.position = p[grain_row::kScan] + in[kPositionOffset] * p[grain_row::kPositionAmount];
    settings.rate = p[grain_row::kDensity] + in[kDensityOffset];
    settings.grain_size = p[grain_row::kDuration] + in[kSizeOffset];
    settings.pan = p[grain_row::kBalance] + in[kPanOffset];
    // Either the row or the input can freeze, so an input at 0 cannot release a freeze set by the
    // row.
    settings.freeze = settings.freeze || in[kFreeze] >= 0.5f;
    const double step = increment(s.pitch_cache, in, p, grain_row::kSpeed, kSpeedOffset, s.reference_frequency);
    const GrainCloudFrame f = s.cloud.step(settings, in[kGate] >= 0.5f, in[kTrigger] >= 0.5f, step);
    const float gain = p[grain_row::kLevel] * in[kGain];
    out[0] = f.left * gain;
    out[1] = f.right * gain;
    // The grain count, overflow flag and scan position bypass the gain, so level and gain affect
    // the two audio outputs alone.
    out[2] = float(f.active);
    out[3] = f.overflow ? 1.0f : 0.0f;
    out[4] = float(f.scan_position);
}

}  // namespace orrin::synth
