#include "orrin/vale/views/panels/signals/observed.hpp"

#include <bit>

namespace orrin::vale::views {

SignalFrame observed_frame(const ObservedBlock& block) {
    SignalFrame frame;
    frame.position = block.position;
    frame.sample_rate = block.sample_rate;
    frame.oversampling = block.quality == 2 ? 4 : block.quality == 1 ? 2 : 1;
    frame.generation = block.generation;
    frame.slot = block.slot;
    frame.note = block.note;
    frame.note_id = block.note_id;
    frame.activation = block.activation;
    frame.releasing = block.releasing;
    return frame;
}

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
