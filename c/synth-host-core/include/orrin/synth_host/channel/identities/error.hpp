// Refusals of a host value for a channel control or a sustain pedal: the
// value must be finite and within 0..=1.
#pragma once

#include <cstdint>
#include <string>

namespace orrin::synth_host {

enum class HostControlError : std::uint8_t {
    InvalidChannelControl,  // "invalid normalized channel control"
    InvalidSustainState,    // "invalid normalized sustain state"
};

std::string message(HostControlError error);

}  // namespace orrin::synth_host
