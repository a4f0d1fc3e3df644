// Source settings in creation descriptions ("source1.waveform=saw",
// "源2.coarse=-12st"): reading them, grouping them into a brief's sources and
// checking the sources against the family's source nodes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "orrin/base/error.hpp"
#include "orrin/sound_design/generation/interpretation/brief.hpp"
#include "orrin/sound_design/generation/source_intent/record.hpp"
#include "orrin/sound_design/session/editing/error.hpp"

namespace orrin::sound_design {

// One setting as written: a waveform, or a parameter with its value text
// (unit suffix included), read when the sources are assembled.
struct RawSourceSetting {
    SourceSlot slot = SourceSlot::Primary;
    std::variant<ClassicWaveform, std::pair<synth::ParameterId, std::string_view>> setting;
};

// The text form of a canonical parameter name; none for anything else.
std::optional<synth::ParameterId> parse_parameter_name(std::string_view text) noexcept;

// A term that begins with a slot prefix ("source1.", "源1.", ...) in already
// lower-cased text: appends the setting (whose value text points into `rest`)
// and gives the text after it. None when the term has no slot prefix.
Result<std::optional<std::string_view>, CreationError> read_source_setting(std::vector<RawSourceSetting>& settings,
                                                                           std::string_view rest);

// Replaces the brief's sources by the settings grouped per slot (ascending),
// reads the control values against the slots' node kinds and validates the
// result without a sample rate.
Status<CreationError> assemble_source_intents(Brief& brief, const std::vector<RawSourceSetting>& settings);

// Bounds, slots, settings and each control's range for its slot's node kind;
// Hz controls are capped at the sample rate when one is given.
Status<CreationError> validate_source_intents(const Brief& brief, bool has_sample_rate, std::uint32_t sample_rate);

}  // namespace orrin::sound_design
