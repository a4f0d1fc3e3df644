// What the host runtime shows of a live-signal observation: the packets the
// audio side delivered (each the tapped values of one observed block, or why
// nothing could be observed) and the selection and revisions they belong to.
// Plain records: the owner fills them, the editor wire reads and writes them.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <variant>

#include "orrin/synth/modular/patch/selectors.hpp"
#include "orrin/synth/observation/error.hpp"
#include "orrin/synth/observation/probe.hpp"
#include "orrin/synth_host/runtime/owner/status.hpp"

namespace orrin::synth_host {

inline constexpr std::size_t kObservationPackets = 16;

enum class ProbePrecision : std::uint8_t { Binary32 = 0, Binary64 = 1 };

// A stored bit pattern of one width; the bits are never read as a number here.
struct Bits32 {
    std::uint32_t bits = 0;
    friend constexpr bool operator==(Bits32, Bits32) = default;
};
struct Bits64 {
    std::uint64_t bits = 0;
    friend constexpr bool operator==(Bits64, Bits64) = default;
};
using PreciseBits = std::variant<Bits32, Bits64>;

// One tapped value: an output tap has only `current`; a parameter tap also its
// base and target.
struct PreciseProbeValue {
    std::optional<std::uint32_t> processor_snapshot;  // binary32 bits
    std::optional<PreciseBits> base;
    std::optional<PreciseBits> target;
    std::uint64_t current = 0;  // binary64 bits
    ProbePrecision precision = ProbePrecision::Binary64;
    friend constexpr bool operator==(const PreciseProbeValue&, const PreciseProbeValue&) = default;
};

struct VoiceIdentity {
    std::uint8_t slot = 0;
    std::uint8_t pitch = 0;
    std::optional<std::uint64_t> note_id;
    bool releasing = false;
    friend constexpr bool operator==(const VoiceIdentity&, const VoiceIdentity&) = default;
};

// The values of one observed block; value i belongs to tap i of the probe.
struct ProbeSnapshot {
    synth::RenderQuality quality = synth::RenderQuality::X1;
    VoiceIdentity voice;
    std::uint64_t activation = 0;
    std::array<std::optional<PreciseProbeValue>, synth::kProbeRows> values{};
    friend constexpr bool operator==(const ProbeSnapshot&, const ProbeSnapshot&) = default;
};

// The stream a packet came from: its session and that stream's reset epoch.
struct ObservationTag {
    SessionRevision session;
    std::uint64_t reset_epoch = 0;
    friend constexpr bool operator==(const ObservationTag&, const ObservationTag&) = default;
};

struct ObservationSelection {
    std::uint8_t track = 0;
    std::uint64_t generation = 0;
    synth::ProbeRequest probe;
    friend constexpr bool operator==(const ObservationSelection&, const ObservationSelection&) = default;
};

struct ObservationPacket {
    std::optional<ObservationTag> tag;
    std::uint64_t token = 0;
    ObservationSelection selection;
    std::uint64_t frame = 0;
    std::uint32_t sample_rate_hz = 0;
    std::variant<ProbeSnapshot, synth::ObservationError> result;
    friend bool operator==(const ObservationPacket&, const ObservationPacket&) = default;
};

struct HostedObservationSnapshot {
    // Slots 0..count are the packets delivered since the previous snapshot.
    std::array<ObservationPacket, kObservationPackets> packets{};
    std::uint8_t count = 0;
    SessionRevision stream;
    SessionRevision latest_admitted;
    std::uint64_t ticket = 0;
    std::uint64_t token = 0;
    std::uint64_t applied_token = 0;
    std::uint64_t dropped = 0;
    std::uint32_t source_rate = 0;  // Hz
    bool closed = false;
    std::optional<synth::ProbeRequest> selection;
    StatusDto status;
    std::optional<std::uint64_t> host_rate_bits64;
    friend bool operator==(const HostedObservationSnapshot&, const HostedObservationSnapshot&) = default;
};

// What the editor asks of the observation: the snapshot as it is, or a new
// selection (none clears it) then the snapshot.
struct ObservationRequest {
    struct Read {
        friend constexpr bool operator==(Read, Read) = default;
    };
    struct Observe {
        SessionRevision expected;  // the latest admitted revision the editor knows
        std::uint64_t ticket = 0;
        std::optional<synth::ProbeRequest> probe;
        friend constexpr bool operator==(const Observe&, const Observe&) = default;
    };
    std::variant<Read, Observe> value;
    friend constexpr bool operator==(const ObservationRequest&, const ObservationRequest&) = default;
};

}  // namespace orrin::synth_host
