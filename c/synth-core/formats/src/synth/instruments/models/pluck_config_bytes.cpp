/*
 * Stores the pluck settings as a bare run of floats with no names or tags, so the order of the two
 * member lists is the format and both must change together.
 */
#include "orrin/synth/instruments/models/pluck_config_bytes.hpp"

namespace orrin::synth {

WriteStatus encode_pluck_config(DocumentWriter& writer, const PluckConfig& c) noexcept {
    for (const float value : {c.decay_s, c.damping, c.brightness, c.pick_position, c.gain}) {
        // Stops at the first failed write; values already put stay with the writer.
        if (const WriteStatus s = writer.put_f32(value); s != WriteStatus::Written) return s;
    }
    return WriteStatus::Written;
}

Result<PluckConfig, ReadCode> decode_pluck_config(DocumentCursor& cursor) noexcept {
    PluckConfig out;
    for (float* field : {&out.decay_s, &out.damping, &out.brightness, &out.pick_position, &out.gain}) {
        ORRIN_ASSIGN_OR_RETURN(const auto value, cursor.read_f32());
        *field = value;
    }
    return out;
}

}  // namespace orrin::synth
