// Preparing nodes and patches before they become edits or documents: the
// add-module menu and its new nodes, switching a whole patch to binary64, and
// the base patch and nodes of a created sound from its numeric profile. The
// patch operations keep the schema as high as their choices need; the node
// operations only build the node (the AddNode edit raises the schema).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "orrin/synth/modular/patch/patch.hpp"

namespace orrin::sound_design {

// One row of the add-module menu; no kind when the patch cannot hold one now.
struct PaletteEntry {
    std::string label;
    std::optional<synth::NodeKind> kind;
};

// The 38 fixed rows, then rows for each sample, wavetable and usable spectral bank.
std::vector<PaletteEntry> module_palette(const synth::Patch& patch);

// A new node of `kind` with the accurate laws of its kind, and its binary64
// choice when the patch computes signals and parameters in binary64.
synth::NodeSpec default_node(synth::NodeKind kind, synth::NodeId id, const synth::Patch& patch);

// Control, signal, parameter and target precision binary64 and every stored
// value converted; the mappings stay as they are.
synth::Patch to_binary64_values(synth::Patch patch);
// Control, signal and parameter precision and the mappings binary64; the
// stored values stay as they are.
synth::Patch to_binary64_mappings(synth::Patch patch);

// The numeric choices of a created sound, one byte each; the bytes read here:
inline constexpr std::size_t kProfileOscillatorLevel = 4;  // 1 phase law, 2 + tuning law, 3 + binary64
inline constexpr std::size_t kProfileSyncFilter = 5;
inline constexpr std::size_t kProfileControlPrecision = 6;
inline constexpr std::size_t kProfileSignalPrecision = 7;
inline constexpr std::size_t kProfileParameterPrecision = 8;
inline constexpr std::size_t kProfileTargetPrecision = 9;
inline constexpr std::size_t kProfileFilterNumerics = 10;
inline constexpr std::size_t kProfileFunctionNumerics = 11;
inline constexpr std::size_t kProfileFmNumerics = 12;
inline constexpr std::size_t kProfileMappingPrecision = 13;
inline constexpr std::size_t kProfileVoiceEnvelopeLaw = 14;
inline constexpr std::size_t kProfileEnvelopeLaw = 15;
inline constexpr std::size_t kProfileLfoPhaseLaw = 16;
using NumericProfile = std::array<std::uint8_t, 17>;

// `base` (the warm poly patch) with the profile's patch-wide precisions and the
// schema its choices need.
synth::Patch apply_creation_profile(synth::Patch base, const NumericProfile& profile);
// A new node of `kind` with the profile's laws and choices.
synth::NodeSpec profile_node(const NumericProfile& profile, synth::NodeKind kind, synth::NodeId id);

}  // namespace orrin::sound_design
