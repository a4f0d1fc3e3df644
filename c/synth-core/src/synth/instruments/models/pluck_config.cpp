/*
 * Writes and reads the pluck settings as bare floats in one fixed order, stopping at the first
 * failure and checking no ranges.
 */
#include "orrin/synth/instruments/models/pluck_config.hpp"

namespace orrin::synth {

WriteStatus PluckConfig::encode(DocumentWriter& writer) const noexcept {
    for (const float value : {decay_s, damping, brightness, pick_position, gain}) {
        if (const WriteStatus s = writer.put_f32(value); s != WriteStatus::Written) return s;
    }
    return WriteStatus::Written;
}

Result<PluckConfig, ReadCode> PluckConfig::decode(DocumentCursor& cursor) noexcept {
    PluckConfig out;
    // Must list the fields in encode's order, since encode stores no names.
    for (float* field : {&out.decay_s, &out.damping, &out.brightness, &out.pick_position, &out.gain}) {
        const auto value = cursor.read_f32();
        if (!value) return fail(value.error());
        *field = *value;
    }
    return out;
}

}  // namespace orrin::synth
