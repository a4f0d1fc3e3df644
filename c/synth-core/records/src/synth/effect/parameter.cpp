/*
 * Translates effect parameters between three forms: the enumerator, whose number is an index into
 * kNames, a one-byte code, and a text name. code_of is the one definition of the codes, and two
 * tables computed from it and from kNames at compile time serve the reverse lookups. Going out
 * from an enumerator checks its range, while coming in from a code or a name yields nullopt when
 * there is no match.
 */
#include "orrin/synth/effect/parameter.hpp"

#include <algorithm>
#include <array>

#include "orrin/base/assert.hpp"

namespace orrin::synth {
namespace {

// clang-format off
constexpr std::array<std::string_view, kEffectParameterCount> kNames = {
    "level",
    "pan",
    "frequency",
    "gain_db",
    "q",
    "delay_ms",
    "feedback",
    "mix",
    "damping_hz",
    "slew_ms",
    "ping_pong",
    "decay",
    "damping",
    "predelay_ms",
    "width",
    "compressor_enabled",
    "threshold_db",
    "ratio",
    "attack_ms",
    "release_ms",
    "knee_db",
    "makeup_db",
    "ceiling",
    "peak_release_ms",
    "drive_db",
    "lfo_rate_hz",
    "depth",
    "spread",
    "voices",
    "base_delay_ms",
    "max_depth_ms",
    "left_delay_ms",
    "right_delay_ms",
    "crossfeed",
    "low_cut_hz",
    "high_cut_hz",
    "mod_depth_ms",
    "stereo_phase",
    "duck_db",
    "duck_release_ms",
    "decay_seconds",
    "room_size",
    "diffusion",
    "late_mix",
    "high_decay_ratio",
    "range_db",
    "detector_ms",
    "stereo_link",
    "listen_key",
    "split_mix",
    "attack_gain_db",
    "sustain_gain_db",
    "wave_shape",
    "pulse_width",
    "invert_wet",
    "bias",
    "saturation_shape",
    "drive_compensation",
    "left_beats",
    "right_beats",
    "cycle_beats",
    "stereo_offset_ms",
    "tank_diffusion",
    "rms_blend",
    "hold_ms",
    "program_release",
    "tap_spread_ms",
    "drift",
    "input_trim_db",
    "ceiling_dbtp",
    "release_link",
    "gain_contour",
    "low_crossover_hz",
    "high_crossover_hz",
    "listen_band",
    "low_threshold_db",
    "low_ratio",
    "low_attack_ms",
    "low_release_ms",
    "low_knee_db",
    "low_range_db",
    "low_makeup_db",
    "low_rms_blend",
    "low_detector_ms",
    "mid_threshold_db",
    "mid_ratio",
    "mid_attack_ms",
    "mid_release_ms",
    "mid_knee_db",
    "mid_range_db",
    "mid_makeup_db",
    "mid_rms_blend",
    "mid_detector_ms",
    "high_threshold_db",
    "high_ratio",
    "high_attack_ms",
    "high_release_ms",
    "high_knee_db",
    "high_range_db",
    "high_makeup_db",
    "high_rms_blend",
    "high_detector_ms",
    "hysteresis_db",
    "rotary_mode",
    "rotor_balance",
    "rotary_doppler",
    "horn_slow_hz",
    "horn_fast_hz",
    "horn_acceleration_ms",
    "horn_deceleration_ms",
    "drum_slow_hz",
    "drum_fast_hz",
    "drum_acceleration_ms",
    "drum_deceleration_ms",
    "mic_distance_m",
    "mic_angle_degrees",
    "rotary_directivity",
    "phaser_stages",
    "phaser_spread",
    "phaser_stereo_offset",
    "phaser_envelope",
    "early_width",
    "low_decay_ratio",
    "pattern_division",
    "pattern_feedback_tap",
    "pattern_feedback_low_hz",
    "tap_a_time",
    "tap_a_level",
    "tap_a_pan",
    "tap_b_time",
    "tap_b_level",
    "tap_b_pan",
    "tap_c_time",
    "tap_c_level",
    "tap_c_pan",
    "tap_d_time",
    "tap_d_level",
    "tap_d_pan",
    "tap_e_time",
    "tap_e_level",
    "tap_e_pan",
    "tap_f_time",
    "tap_f_level",
    "tap_f_pan",
    "tap_g_time",
    "tap_g_level",
    "tap_g_pan",
    "tap_h_time",
    "tap_h_level",
    "tap_h_pan",
    "drive_monitor",
    "low_drive_db",
    "low_drive_curve",
    "low_drive_mix",
    "low_drive_level_db",
    "low_transient_protect",
    "mid_drive_db",
    "mid_drive_curve",
    "mid_drive_mix",
    "mid_drive_level_db",
    "mid_transient_protect",
    "high_drive_db",
    "high_drive_curve",
    "high_drive_mix",
    "high_drive_level_db",
    "high_transient_protect",
    "resonance_low_hz",
    "resonance_high_hz",
    "resonance_prominence_db",
    "resonance_persistence_ms",
    "resonance_difference",
    "octave_dry",
    "octave_down_one",
    "octave_down_two",
    "octave_up",
    "octave_sub_color",
    "octave_upper_color",
    "octave_sub_cut_hz",
    "octave_wet_cutoff_hz",
    "tracking_low_hz",
    "tracking_high_hz",
    "tracking_confidence",
    "tracking_floor_db",
    "octave_glide_ms",
    "detune_dry",
    "detune_wet",
    "voice_a_detune",
    "voice_b_detune",
    "voice_a_delay_ms",
    "voice_a_level",
    "voice_a_pan",
    "voice_b_delay_ms",
    "voice_b_level",
    "voice_b_pan",
    "detune_drift_cents",
    "detune_protection",
    "detune_source",
    "tremolo_low_depth",
    "tremolo_high_depth",
    "tremolo_division",
    "tremolo_lamp_ms",
    "tremolo_band_phase",
    "tremolo_low_trim_db",
    "tremolo_high_trim_db",
    "tremolo_protection",
    "envelope_span",
    "envelope_morph",
    "envelope_direction",
    "envelope_body_hz",
    "envelope_contour",
    "image_bass_hz",
    "image_bass_slope",
    "mid_trim_db",
    "side_shelf_hz",
    "side_shelf_db",
    "image_monitor",
};
// clang-format on

constexpr std::uint8_t code_of(std::size_t index) noexcept {
    // Index and code agree only up to 30. Indices 31 to 44 move up by 17 to codes 48 to 61, so
    // left_delay_ms at index 31 has code 48. The ranges must not overlap, or two parameters would
    // share a code and kByCode could hold just one of them.
    if (index <= 30) return static_cast<std::uint8_t>(index);
    if (index <= 44) return static_cast<std::uint8_t>(index + 17);
    if (index <= 48) {
        // Indices 45 to 48 take scattered codes below 48: range_db gets 31, detector_ms 34,
        // stereo_link 38 and listen_key 39. The codes between them, such as 32, stay unassigned.
        constexpr std::uint8_t kMoved[] = {31, 34, 38, 39};
        return kMoved[index - 45];
    }
    // Index 49, split_mix, continues at code 62, right after the block that ends at 61. The sum
    // fits in a byte up to index 242.
    return static_cast<std::uint8_t>(index + 13);
}

// Marks a free slot in kByCode, so no parameter may have index 255.
constexpr std::uint8_t kNoParameter = 0xFF;

// Code -> index, kNoParameter where no key is assigned.
constexpr std::array<std::uint8_t, 256> kByCode = [] {
    std::array<std::uint8_t, 256> table{};
    // Filling first matters, because a slot left at zero would read as index 0, the parameter
    // "level".
    table.fill(kNoParameter);
    for (std::size_t i = 0; i < kEffectParameterCount; ++i) table[code_of(i)] = static_cast<std::uint8_t>(i);
    return table;
}();

// Key indices in name order, for a binary search by text.
constexpr std::array<std::uint8_t, kEffectParameterCount> kByName = [] {
    std::array<std::uint8_t, kEffectParameterCount> order{};
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = static_cast<std::uint8_t>(i);
    // Sorts the indices and leaves kNames in place, since the position there is the enumerator's
    // number. The order is bytewise and must match the comparison in effect_parameter_from_name.
    std::sort(order.begin(), order.end(), [](std::uint8_t a, std::uint8_t b) { return kNames[a] < kNames[b]; });
    return order;
}();

std::size_t index_of(EffectParameter parameter) noexcept {
    // A number outside the enumeration can be cast to EffectParameter, so the range is checked
    // before it reaches kNames or code_of.
    const auto index = static_cast<std::size_t>(parameter);
    check(index < kEffectParameterCount, "effect parameter outside the closed key set");
    return index;
}

}  // namespace

std::string_view effect_parameter_name(EffectParameter parameter) noexcept { return kNames[index_of(parameter)]; }

std::uint8_t effect_parameter_code(EffectParameter parameter) noexcept { return code_of(index_of(parameter)); }

std::optional<EffectParameter> effect_parameter_from_code(std::uint8_t code) noexcept {
    // The table has 256 entries, one for each possible byte, so this needs no range check. Code 48
    // gives index 31 and code 32 gives kNoParameter.
    const std::uint8_t index = kByCode[code];
    if (index == kNoParameter) return std::nullopt;
    return static_cast<EffectParameter>(index);
}

std::optional<EffectParameter> effect_parameter_from_name(std::string_view name) noexcept {
    const auto* it = std::lower_bound(kByName.begin(), kByName.end(), name,
                                      [](std::uint8_t index, std::string_view text) { return kNames[index] < text; });
    // lower_bound finds the first name not less than the text, which may be the end or a different
    // name, so both are tested, the end before the dereference. The match is exact and
    // case-sensitive.
    if (it == kByName.end() || kNames[*it] != name) return std::nullopt;
    return static_cast<EffectParameter>(*it);
}

}  // namespace orrin::synth
