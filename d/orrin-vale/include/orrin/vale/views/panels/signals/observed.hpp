// What the live signals window makes of an observed block. Each front end reads
// its own engine's records (the application's engine, a plug-in's processor
// over its transport); what the window makes of a block is decided here once.
#pragma once

#include <cstdint>
#include <optional>
#include <utility>

#include "orrin/synth/observation/probe.hpp"
#include "orrin/vale/views/panels/signals/live_signals.hpp"

namespace orrin::vale::views {

// A block's oversampling factor from its render quality (0, 1 and 2 is
// rendering at X1, X2 and X4).
std::uint8_t observed_oversampling(std::uint8_t quality) noexcept;

// One tapped value: a parameter's also carries its base and target; the bits
// of the binary32 input a binary32 processor was handed make it the value's
// processor input.
SignalValue observed_value(double value, std::optional<std::pair<double, double>> base_target, bool binary64,
                           std::optional<std::uint32_t> processor_snapshot);

// The window's slots for a probe on a track.
ProbeSlots observed_slots(const synth::ProbeRequest& probe, std::uint8_t track);

}  // namespace orrin::vale::views
