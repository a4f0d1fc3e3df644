// The modular patch document: one JSON text holding a whole modular sound.
//
// `parse_patch_json` reads it strictly (size cap, exact keys, nothing after the
// value), checks what the document's schema version admits and returns it with
// versions 1..=26 re-stamped as 27. `patch_to_json` writes the pretty form with
// the keys in field order, leaving out fields that hold their default where the
// format allows it; reading that text gives an equal patch.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "orrin/synth/modular/patch/assets.hpp"
#include "orrin/synth/modular/patch/error.hpp"
#include "orrin/synth/modular/patch/graph.hpp"
#include "orrin/synth/modular/patch/selectors.hpp"
#include "orrin/synth/modular/patch/tuning.hpp"
#include "orrin/synth/modular/patch/voice.hpp"

namespace orrin::synth {

// Longest patch text read or written: 64 MiB.
inline constexpr std::size_t kMaxPatchDocumentBytes = 67'108'864;

inline constexpr std::uint32_t kOldestPatchSchema = 1;
// The version that documents of 1..=26 carry once read, and the base patch.
inline constexpr std::uint32_t kBasePatchSchema = 27;
inline constexpr std::uint32_t kNewestPatchSchema = 46;

struct Patch {
    std::uint32_t schema_version = kBasePatchSchema;
    ControlPrecision control_precision = ControlPrecision::LegacyF32;
    PrecisionLaw signal_precision = PrecisionLaw::LegacyF32;
    ParameterPrecision parameter_precision = ParameterPrecision::LegacyF32;
    // Precision of every node's stored parameter values.
    PrecisionLaw target_precision = PrecisionLaw::LegacyF32;
    // Precision of every cable, modulation and macro scalar.
    PrecisionLaw mapping_precision = PrecisionLaw::LegacyF32;
    std::string name;
    std::vector<NodeSpec> nodes;
    std::vector<Cable> cables;
    std::vector<ParameterModulation> modulations;
    NodeId output;
    VoiceConfig voice;
    AccuracyLaw voice_envelope_law = AccuracyLaw::LegacyF32;
    PlayMode play_mode;
    std::vector<MacroSpec> macros;
    RenderQuality quality = RenderQuality::X1;
    std::vector<WavetableSpec> wavetables;
    TuningSpec tuning;  // equal temperament by default
    TuningControls tuning_controls;
    std::optional<ControlMemory> control_memory;
    std::vector<SpectrumSpec> spectra;
    std::vector<SampleSpec> samples;

    friend bool operator==(const Patch&, const Patch&) = default;
};

// Reads one document. Failures: Invalid "document exceeds 64 MiB" (nothing is
// parsed), Json for anything the reader refuses (with line and column), Invalid
// with the rule's text for content the schema version or the precision rules
// do not admit, Invalid "unsupported schema {}" for a version outside 1..=46.
std::expected<Patch, PatchError> parse_patch_json(std::string_view bytes);

// Writes the document; Invalid "document exceeds 64 MiB" when the text would
// be longer than the cap, Json when a value cannot be written.
std::expected<std::string, PatchError> patch_to_json(const Patch& patch);

}  // namespace orrin::synth
