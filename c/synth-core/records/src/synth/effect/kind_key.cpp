/*
 * Maps an effect kind number to its fixed text key by position in one table, so that kind 7 gives
 * "linked_bus_dynamics".
 */
#include "orrin/synth/effect/kind_key.hpp"

#include <array>

#include "orrin/base/assert.hpp"

namespace orrin::synth {
namespace {

// Indexed by the kind number.
// clang-format off
constexpr std::array<std::string_view, kEffectKindCount> kKeys = {
    "input", "gain", "mixer", "equalizer", "echo",  // 0..4
    "reverb", "stereo_width", "linked_bus_dynamics", "compressor", "soft_clipper",  // 5..9
    "chorus", "phaser", "stereo_delay", "room_reverb", "de_esser",  // 10..14
    "transient_shaper", "stereo_tremolo", "auto_pan", "flanger", "saturation",  // 15..19
    "stereo_chorus", "true_peak_limiter", "dynamic_equalizer", "multiband_compressor", "expander",  // 20..24
    "rotary_speaker", "stereo_phaser", "acoustic_room", "pattern_delay", "harmonic_drive",  // 25..29
    "resonance_suppressor", "octave_synth", "stereo_detune", "harmonic_tremolo", "envelope_filter",  // 30..34
};
// clang-format on

}  // namespace

std::string_view effect_kind_key(std::uint8_t kind) noexcept {
    // Kinds run from 0 to 34, and the check has to come before the unchecked index. The returned
    // view refers to a string literal, so callers may keep it for the life of the program.
    check(kind < kKeys.size(), "effect kind outside the key table");
    return kKeys[kind];
}

}  // namespace orrin::synth
