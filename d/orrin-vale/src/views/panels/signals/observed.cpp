/*
 * Packs measured values and probe requests into the records the signals views read; each function
 * is a pure conversion that keeps no state.
 */
#include "orrin/vale/views/panels/signals/observed.hpp"

#include <bit>

namespace orrin::vale::views {

// Quality 2 gives 4 and quality 1 gives 2; 0 and values above 2 fall back to 1.
std::uint8_t observed_oversampling(std::uint8_t quality) noexcept { return quality == 2 ? 4 : quality == 1 ? 2 : 1; }

SignalValue observed_value(double value, std::optional<std::pair<double, double>> base_target, bool binary64,
                           std::optional<std::uint32_t> processor_snapshot) {
    SignalValue out;
    out.value = value;
    if (base_target) {
        out.base = base_target->first;
        out.target = base_target->second;
    }
    out.binary64 = binary64;
    if (processor_snapshot) {
        // The processor's one binary32 input is the parameter itself.
        out.processor_input = 1;
        // The snapshot arrives as raw bits, so it is reinterpreted rather than converted:
        // 0x3F800000 becomes 1.0, not 1065353216.
        out.processor_snapshot = std::bit_cast<float>(*processor_snapshot);
    }
    return out;
}

ProbeSlots observed_slots(const synth::ProbeRequest& probe, std::uint8_t track) {
    ProbeSlots slots;
    slots.voice = {probe.voice, probe.slot, probe.note};
    slots.slots = probe.rows;
    slots.track = track;
    return slots;
}

}  // namespace orrin::vale::views
