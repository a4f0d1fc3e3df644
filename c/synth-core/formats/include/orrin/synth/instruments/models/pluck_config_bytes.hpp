// The byte form of the plucked-string settings in the instrument settings of
// the binary documents: the five binary32 patterns in field order, 20 bytes, no
// length or version. The codec carries any value (NaN payloads and signed zeros
// included); the instrument sanitises them.
#pragma once

#include "orrin/synth/instruments/models/pluck_config.hpp"
#include "orrin/synth/project/document/bytes.hpp"

namespace orrin::synth {

// One 4-byte append per field; stops at the first refusal.
[[nodiscard]] WriteStatus encode_pluck_config(DocumentWriter& writer, const PluckConfig& config) noexcept;
// ReadCode::Invalid when fewer than 4 bytes remain for a field; the fields
// before it stay consumed.
Result<PluckConfig, ReadCode> decode_pluck_config(DocumentCursor& cursor) noexcept;

}  // namespace orrin::synth
