/*
 * Adds one of a record's two offsets to its phase and evaluates up to four shapes there, one for
 * each byte of a packed code word.
 */
#include "orrin/synth/sync/shape/phase.hpp"

#include "orrin/synth/sync/laws/wave.hpp"

#include <cmath>

namespace orrin::synth {

double sync_shape(const SyncPhaseRecord& record, std::uint8_t shape, double pulse_width) noexcept {
    if (shape > 3) {
        return 0.0;
    }
    const double offset = record.flag && record.stored == 0.0 ? record.first_offset : record.second_offset;
    double p = record.phase + offset;
    if (!std::isfinite(p)) {
        p = 0.0;
    }
    return sync_shape_value(static_cast<SyncShape>(shape), p, pulse_width);
}

std::array<double, 4> sync_shapes(const SyncPhaseRecord& record, std::uint32_t codes, double pulse_width) noexcept {
    std::array<double, 4> out{};
    for (std::size_t i = 0; i < 4; ++i) {
        // The lowest byte fills slot 0. Codes 0x00FF0201 give shapes 1 and 2, then 0.0 because
        // 0xFF is above 3, then shape 0.
        out[i] = sync_shape(record, static_cast<std::uint8_t>(codes >> (8 * i)), pulse_width);
    }
    return out;
}

}  // namespace orrin::synth
