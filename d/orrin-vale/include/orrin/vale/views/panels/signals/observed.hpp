// One observed block as the live signals window's frame. Each front end reads
// its own engine's records (the application's engine, a plug-in's processor
// over its transport); what the window makes of a block is decided here once.
#pragma once

#include <cstdint>
#include <optional>
#include <utility>

#include "orrin/synth/observation/probe.hpp"
#include "orrin/vale/views/panels/signals/live_signals.hpp"

namespace orrin::vale::views {

// The block's source frame, rate and design generation, and the voice it was
// taken from; `quality` 0, 1 and 2 is rendering at X1, X2 and X4.
struct ObservedBlock {
    std::uint64_t position = 0;
    std::uint32_t sample_rate = 0;
    std::uint8_t quality = 0;
    std::uint64_t generation = 0;
    std::uint8_t slot = 0;
    std::uint8_t note = 0;
    std::optional<std::uint64_t> note_id;
    std::uint64_t activation = 0;
    bool releasing = false;
};
// The block's frame; its values are set per tap with `observed_value`.
SignalFrame observed_frame(const ObservedBlock& block);

// One tapped value: a parameter's also carries its base and target; the bits
// of the binary32 input a binary32 processor was handed make it the value's
// processor input.
SignalValue observed_value(double value, std::optional<std::pair<double, double>> base_target, bool binary64,
                           std::optional<std::uint32_t> processor_snapshot);

// The window's slots for a probe on a track.
ProbeSlots observed_slots(const synth::ProbeRequest& probe, std::uint8_t track);

}  // namespace orrin::vale::views
