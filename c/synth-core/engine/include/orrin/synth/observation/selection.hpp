// What the interface asks an observation tap to watch, and what the tap
// publishes back. Plain records: records travel through a ring by byte copy.
#pragma once

#include <cstdint>
#include <optional>
#include <type_traits>
#include <variant>

#include "orrin/synth/observation/error.hpp"
#include "orrin/synth/observation/probe.hpp"

namespace orrin::synth {

struct ObservationSelection {
    static constexpr std::uint8_t kNothing = 3;

    std::uint8_t kind = kNothing;
    std::uint8_t track = 0;
    std::uint64_t generation = 0;  // the track generation the selection was made for
    std::uint64_t identity = 0;
    ProbeRequest probe;  // handed to the track's instrument unchanged
    friend constexpr bool operator==(const ObservationSelection&, const ObservationSelection&) = default;
};

struct ObservationRecord {
    std::variant<ProbeObservation, ObservationError> content;
    ObservationSelection selection;
    // The selected track's generation when the record was made, if known.
    std::optional<std::uint64_t> generation;
    std::uint8_t track = 0;
    // The last rendered frame (0 when nothing was rendered).
    std::uint64_t position = 0;
    std::uint32_t sample_rate = 0;
};
static_assert(std::is_trivially_copyable_v<ObservationRecord>, "observation records travel by byte copy");

}  // namespace orrin::synth
