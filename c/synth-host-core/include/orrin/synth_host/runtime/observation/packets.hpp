// The engine tap's observation records as the host's packets: each tapped
// value as the bits the engine holds, tagged with the stream it was read
// under.
#pragma once

#include "orrin/synth/modular/patch/patch.hpp"
#include "orrin/synth/observation/selection.hpp"
#include "orrin/synth_host/runtime/observation/snapshot.hpp"

namespace orrin::synth_host {

// `design` gives a parameter tap's stored width (binary32 values keep 32
// bits); `token` is the tap's selection token the record was made under.
ObservationPacket observation_packet(const synth::ObservationRecord& record, const ObservationTag& tag,
                                     std::uint64_t token, const synth::Patch& design);

// Whether every tap of the probe names a node output or a stored parameter
// that the patch holds.
bool probe_taps_exist(const synth::ProbeRequest& probe, const synth::Patch& patch) noexcept;

}  // namespace orrin::synth_host
