// Settings of the plucked-string instrument and their byte form in the
// instrument settings of the binary documents: the five binary32 patterns in
// field order, 20 bytes, no length or version. The codec carries any value
// (NaN payloads and signed zeros included); the instrument sanitises them.
#pragma once

#include "orrin/synth/project/document/bytes.hpp"

namespace orrin::synth {

struct PluckConfig {
    float decay_s = 2.5f;
    float damping = 0.35f;
    float brightness = 0.8f;
    float pick_position = 0.2f;
    float gain = 1.0f;

    static constexpr std::size_t kEncodedBytes = 20;

    // One 4-byte append per field; stops at the first refusal.
    [[nodiscard]] WriteStatus encode(DocumentWriter& writer) const noexcept;
    // ReadCode::Invalid when fewer than 4 bytes remain for a field; the fields
    // before it stay consumed.
    static Result<PluckConfig, ReadCode> decode(DocumentCursor& cursor) noexcept;
};

}  // namespace orrin::synth
