// A host change of a sustain pedal: pressing sends nothing (releases that
// arrive while it is down are sent as sustained releases); releasing marks the
// channel's notes not sustained and sends one sustain-released command.
#pragma once

#include <cstdint>
#include <span>

#include "orrin/synth_host/channel/identities/changes.hpp"
#include "orrin/synth_host/sustain/damper/damper.hpp"

namespace orrin::synth_host {

// Stores v; when the pedal's state changes, caches it, and on a release marks
// every occupied note of the channel held and pushes a note command of kind 6
// for the channel on track 0. A refused v changes nothing and sends nothing.
Result<ControlValue, HostControlError> change_sustain(Damper& damper, ChannelNoteCache& cache,
                                                      std::span<HeldNoteSlot> notes, std::uint8_t channel,
                                                      double normalized, CommandSink push);

}  // namespace orrin::synth_host
