/*
 * Lists the effect kinds by value, each with a ready-made kind, a snake_case key and a label for
 * display.
 */
#include "orrin/sound_design/library/current/effect_kinds.hpp"

namespace orrin::sound_design {

// Builds a new vector on each call, so a caller owns its copy and should keep it instead of
// calling again in a loop. Each row holds the kind first, then the key, then the label, and the
// rows come back in the order written here. Keys and labels are unique, but close pairs exist and
// must not be swapped: "chorus" is the multi-voice chorus and "stereo_chorus" the stereo one, just
// as "reverb" differs from "room_reverb" and "phaser" from "stereo_phaser". A new kind needs all
// three columns.
std::vector<EffectKindEntry> effect_kind_catalog() {
    using fx::EffectKind;
    using C = fx::EffectKindCode;
    // Covers the kinds that need nothing beyond their code. Equalizer, echo, soft clipper, phaser
    // and expander carry a setting inside the kind itself, so they go through their own factories
    // with a starting value, such as Peak for the equalizer, 1500 for the echo or 6 for the
    // phaser.
    const auto plain = [](C code) { return EffectKind::plain(code); };
    // clang-format off
    return {
        {plain(C::Gain),                                              "gain",                 "Gain / balance"},
        {plain(C::Mixer),                                             "mixer",                "Stereo mixer"},
        {EffectKind::equalizer(fx::EqualizerMode::Peak),              "equalizer",            "Equalizer"},
        {EffectKind::echo(1500.0f),                                   "echo",                 "Echo"},
        {plain(C::Reverb),                                            "reverb",               "Reverb"},
        {plain(C::StereoWidth),                                       "stereo_width",         "Stereo width"},
        {plain(C::LinkedBusDynamics),                                 "linked_bus_dynamics",  "Linked bus dynamics"},
        {EffectKind::soft_clipper(fx::SoftClipperMode::Tanh),         "soft_clipper",         "Soft clipper"},
        {plain(C::Chorus),                                            "chorus",               "Multi-voice chorus"},
        {EffectKind::phaser(6),                                       "phaser",               "Phaser"},
        {plain(C::Compressor),                                        "compressor",           "Compressor"},
        {plain(C::StereoDelay),                                       "stereo_delay",         "Stereo delay"},
        {plain(C::RoomReverb),                                        "room_reverb",          "Room reverb"},
        {plain(C::DeEsser),                                           "de_esser",             "De-esser"},
        {plain(C::TransientShaper),                                   "transient_shaper",     "Transient shaper"},
        {plain(C::StereoTremolo),                                     "stereo_tremolo",       "Stereo tremolo"},
        {plain(C::AutoPan),                                           "auto_pan",             "Auto pan"},
        {plain(C::Flanger),                                           "flanger",              "Stereo flanger"},
        {plain(C::StereoChorus),                                      "stereo_chorus",        "Stereo chorus"},
        {plain(C::Saturation),                                        "saturation",           "Saturation"},
        {plain(C::TruePeakLimiter),                                   "true_peak_limiter",    "True-peak limiter"},
        {plain(C::DynamicEqualizer),                                  "dynamic_equalizer",    "Dynamic EQ"},
        {plain(C::MultibandCompressor),                               "multiband_compressor", "Multiband compressor"},
        {EffectKind::expander(fx::ExpanderLookahead::Off),            "expander",             "Stereo expander"},
        {plain(C::RotarySpeaker),                                     "rotary_speaker",       "Rotary speaker"},
        {plain(C::StereoPhaser),                                      "stereo_phaser",        "Stereo phaser"},
        {plain(C::AcousticRoom),                                      "acoustic_room",        "Acoustic room"},
        {plain(C::PatternDelay),                                      "pattern_delay",        "Pattern delay"},
        {plain(C::HarmonicDrive),                                     "harmonic_drive",       "Harmonic drive"},
        {plain(C::ResonanceSuppressor),                               "resonance_suppressor", "Resonance suppressor"},
    };
    // clang-format on
}

}  // namespace orrin::sound_design
