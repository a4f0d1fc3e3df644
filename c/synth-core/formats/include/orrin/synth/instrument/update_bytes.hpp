// Byte form of instrument settings changes and of the settings records they
// carry, inside recorded engine commands and project documents: little-endian,
// floats as their bit patterns, optional values behind a presence byte. The
// codecs neither clamp nor default a value; they check only tags and
// enumeration codes, and the instrument sanitises what it applies.
//
// Every encoder stops at the first refused append and returns it; every
// decoder refuses short input and unknown codes with ReadCode::Invalid.
#pragma once

#include "orrin/base/error.hpp"
#include "orrin/synth/instrument/update.hpp"
#include "orrin/synth/project/document/bytes.hpp"

namespace orrin::synth {

// Tag = instrument kind (0 modular .. 8 guitar string), then the kind's record.
[[nodiscard]] WriteStatus encode_instrument_update(DocumentWriter& writer, const InstrumentUpdate& update) noexcept;
Result<InstrumentUpdate, ReadCode> decode_instrument_update(DocumentCursor& cursor) noexcept;

// The settings union inside scene and project documents: a wire tag, then the
// kind's record. The tags differ from the kinds for three models: sampler
// (kind 6) is tag 5, piano (7) tag 6, guitar (5) tag 7. No byte, or a tag above
// 8, is ReadCode::Invalid; a record's own refusal passes through.
std::uint8_t instrument_settings_tag(std::size_t kind) noexcept;
[[nodiscard]] WriteStatus encode_instrument_settings(DocumentWriter& writer,
                                                     const InstrumentSettings& settings) noexcept;
Result<InstrumentSettings, ReadCode> decode_instrument_settings(DocumentCursor& cursor) noexcept;

// Tags: 0 parameter, 1 macro with an id below 256 (u8 id), 2 voice,
// 3 expression, 4 tuning, 5 mono, 6 macro with a larger id (u32 id), 7 global
// control, 8 global-control state, 9 binary64 parameter, 10 binary64 macro.
// A global control index above 19 has no encoding (WriteStatus::Invalid).
[[nodiscard]] WriteStatus encode_modular_update(DocumentWriter& writer, const ModularUpdate& update) noexcept;
Result<ModularUpdate, ReadCode> decode_modular_update(DocumentCursor& cursor) noexcept;

// The memory is written only when its presence bit is set, each part only
// when its own bit is; a decoded state re-encodes to the same bytes.
[[nodiscard]] WriteStatus encode_global_control_state(DocumentWriter& writer, const GlobalControlState& state) noexcept;
Result<GlobalControlState, ReadCode> decode_global_control_state(DocumentCursor& cursor) noexcept;

[[nodiscard]] WriteStatus encode_expression(DocumentWriter& writer, const Expression& expression) noexcept;
Result<Expression, ReadCode> decode_expression(DocumentCursor& cursor) noexcept;

// The settings records of the built-in models.
[[nodiscard]] WriteStatus encode_settings(DocumentWriter& writer, const SubtractiveConfig& config) noexcept;
[[nodiscard]] WriteStatus encode_settings(DocumentWriter& writer, const AdditiveConfig& config) noexcept;
[[nodiscard]] WriteStatus encode_settings(DocumentWriter& writer, const FmConfig& config) noexcept;
[[nodiscard]] WriteStatus encode_settings(DocumentWriter& writer, const SamplerConfig& config) noexcept;
[[nodiscard]] WriteStatus encode_settings(DocumentWriter& writer, const PianoConfig& config) noexcept;
[[nodiscard]] WriteStatus encode_settings(DocumentWriter& writer, const GuitarConfig& config) noexcept;
[[nodiscard]] WriteStatus encode_settings(DocumentWriter& writer, const GuitarStringConfig& config) noexcept;
Result<SubtractiveConfig, ReadCode> decode_subtractive_config(DocumentCursor& cursor) noexcept;
Result<AdditiveConfig, ReadCode> decode_additive_config(DocumentCursor& cursor) noexcept;
Result<FmConfig, ReadCode> decode_fm_config(DocumentCursor& cursor) noexcept;
Result<SamplerConfig, ReadCode> decode_sampler_config(DocumentCursor& cursor) noexcept;
Result<PianoConfig, ReadCode> decode_piano_config(DocumentCursor& cursor) noexcept;
Result<GuitarConfig, ReadCode> decode_guitar_config(DocumentCursor& cursor) noexcept;
Result<GuitarStringConfig, ReadCode> decode_guitar_string_config(DocumentCursor& cursor) noexcept;

}  // namespace orrin::synth
