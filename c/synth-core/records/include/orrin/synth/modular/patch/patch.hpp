// The modular patch: one record holding a whole modular sound. Its JSON
// document form is in patch_json.hpp.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "orrin/synth/modular/patch/assets.hpp"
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

    // Sets `mapping_precision` to binary64 or back to legacy binary32 and
    // converts every macro value, route depth, cable and modulation scale and
    // offset with it. Node parameter values keep their own precision.
    void set_mapping_precision(bool binary64);

    friend bool operator==(const Patch&, const Patch&) = default;
};

}  // namespace orrin::synth
