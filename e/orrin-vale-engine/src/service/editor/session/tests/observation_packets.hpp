// Consistent hosted observation packets and snapshots, for tests and benchmarks.
#pragma once

#include <bit>
#include <cstdint>

#include "orrin/synth_host/runtime/observation/snapshot.hpp"

namespace orrin::service::editor::testing {

inline constexpr synth_host::SessionRevision kObservedStream{7, 2};
inline constexpr synth_host::SessionRevision kObservedLatest{7, 3};

// A packet of the latest revision at 48 kHz whose sample has a value at every
// tap of the probe: an output's current value, or a parameter's current value
// with its base, target and snapshot.
inline synth_host::ObservationPacket observed_packet(std::uint64_t token, const synth::ProbeRequest& probe,
                                                     std::uint64_t epoch = 0) {
    synth_host::ObservationPacket p;
    p.tag = synth_host::ObservationTag{kObservedLatest, epoch};
    p.token = token;
    p.selection.probe = probe;
    p.sample_rate_hz = 48000;
    synth_host::ProbeSnapshot sample;
    sample.voice.pitch = 60;
    sample.activation = 1;
    const std::uint64_t current = std::bit_cast<std::uint64_t>(0.5);
    for (std::size_t i = 0; i < synth::kProbeRows; ++i) {
        if (probe.rows[i].kind == synth::ProbeRow::Kind::NodeOutput)
            sample.values[i] = synth_host::PreciseProbeValue{std::nullopt, std::nullopt, std::nullopt, current};
        else if (probe.rows[i].kind == synth::ProbeRow::Kind::Parameter)
            sample.values[i] = synth_host::PreciseProbeValue{
                std::bit_cast<std::uint32_t>(0.5f), synth_host::Bits64{std::bit_cast<std::uint64_t>(0.25)},
                synth_host::Bits64{std::bit_cast<std::uint64_t>(0.75)}, current};
    }
    p.result = sample;
    return p;
}

// Sixteen consistent packets of the probe, the newest with the snapshot's token.
inline synth_host::HostedObservationSnapshot observed_snapshot(const synth::ProbeRequest& probe) {
    synth_host::HostedObservationSnapshot s;
    s.count = synth_host::kObservationPackets;
    for (std::uint64_t i = 0; i < s.count; ++i) s.packets[i] = observed_packet(i + 1, probe);
    s.stream = kObservedStream;
    s.latest_admitted = kObservedLatest;
    s.token = s.count;
    s.applied_token = s.count;
    s.source_rate = 48000;
    s.selection = probe;
    s.status =
        synth_host::StatusDto::from(synth_host::SessionStatus{kObservedLatest, kObservedLatest, kObservedLatest});
    return s;
}

}  // namespace orrin::service::editor::testing
