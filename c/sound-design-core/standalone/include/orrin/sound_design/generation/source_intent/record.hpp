// Per-source settings of a creation brief: the classic waveform of a source
// node and parameter values set on it, with their JSON form.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "orrin/base/error.hpp"
#include "orrin/json/document.hpp"
#include "orrin/json/error.hpp"
#include "orrin/json/writer.hpp"
#include "orrin/synth/modular/patch/parameters.hpp"

namespace orrin::sound_design {

// Which source node of the generated patch; the node id is the value plus one.
enum class SourceSlot : std::uint8_t { Primary = 0, Secondary, Tertiary };
enum class ClassicWaveform : std::uint8_t { Sine = 0, Saw, Pulse, Triangle };

inline constexpr std::size_t kMaxSourceIntents = 3;
inline constexpr std::size_t kMaxSourceControls = 1024;

// JSON names: "primary", "secondary", "tertiary"; "sine", "saw", "pulse", "triangle".
std::string_view name(SourceSlot slot) noexcept;
std::string_view name(ClassicWaveform waveform) noexcept;

struct SourceControl {
    synth::ParameterId parameter;
    float value = 0.0f;
    friend bool operator==(const SourceControl&, const SourceControl&) = default;
};

struct SourceIntent {
    SourceSlot slot = SourceSlot::Primary;
    std::optional<ClassicWaveform> waveform;
    std::vector<SourceControl> controls;
    friend bool operator==(const SourceIntent&, const SourceIntent&) = default;
};

// The JSON reader's form of a canonical parameter name: "unknown parameter
// identity {}" for anything else.
Result<synth::ParameterId, json::Error> read_parameter_name(const json::Value& value);

// One object per source; "waveform" only when set, "controls" only when not
// empty, non-finite values as null. A control naming an indexed parameter past
// its family's bound refuses the whole write.
Status<json::Error> write_source_intents(json::Writer& writer, std::span<const SourceIntent> sources);
// A list of at most three source objects with at most 1024 controls each;
// strict about keys. Ranges and slots are checked by validate_source_intents.
Result<std::vector<SourceIntent>, json::Error> read_source_intents(const json::Value& value);

Result<std::string, json::Error> source_intents_to_json(std::span<const SourceIntent> sources);
Result<std::vector<SourceIntent>, json::Error> source_intents_from_json(std::string_view text);

}  // namespace orrin::sound_design
