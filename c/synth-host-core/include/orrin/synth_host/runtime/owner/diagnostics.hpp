// Render fault events: the records the audio side queues when a block stops
// early, the channel's packed health word and the ring of 8 events the
// control side drains. The audio end never allocates, locks or waits: a full
// ring or a busy end only counts the loss.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>

#include "orrin/base/error.hpp"
#include "orrin/sync/channel/spsc/ring.hpp"
#include "orrin/synth/phase_reconstruction/integration_error.hpp"
#include "orrin/synth_host/runtime/owner/status.hpp"
#include "orrin/synth_host/state/state.hpp"

namespace orrin::synth_host {

inline constexpr std::uint64_t kRenderDiagnosticEvents = 8;

// The failure an integration fault carries.
using EnclosureFailure = synth::PhaseMixtureFailure;

enum class PreparationFailure : std::uint8_t {
    InvalidRate,
    UnsupportedArithmetic,
    HarmonicPreparation,
    TaylorPreparation,
    ReaderPreparation,
    NonfiniteBounds,
};

enum class SourceProgramFailure : std::uint8_t { EventCapacity, ExternalCommand, CursorCommit };

enum class TrajectoryStage : std::uint8_t { Input, Halfband1, Halfband2, Halfband3, Halfband4, FinalReturn };

struct ReturnPoint {
    TrajectoryStage stage = TrajectoryStage::Input;
    std::uint64_t lane = 0;
    friend constexpr bool operator==(const ReturnPoint&, const ReturnPoint&) = default;
};

// Which bound failed: `interval` for Prefilter, `returned` for Return.
struct EvaluationPoint {
    enum class Kind : std::uint8_t { Prefilter, Return, Output };
    Kind kind = Kind::Output;
    std::uint64_t interval = 0;
    ReturnPoint returned{};
    friend constexpr bool operator==(const EvaluationPoint&, const EvaluationPoint&) = default;
};

// A phase reconstruction failure; the fields a kind does not use stay zero.
// Rates and interval ends are binary64 bit patterns.
struct PhaseFault {
    enum class Kind : std::uint8_t {
        UnsupportedArithmetic,
        LookupRateMismatch,
        Integration,
        Prefilter,
        Return,
        Bounds
    };
    Kind kind = Kind::UnsupportedArithmetic;
    std::uint64_t expected_bits = 0;  // LookupRateMismatch
    std::uint64_t actual_bits = 0;
    EnclosureFailure failure = EnclosureFailure::InvalidInterval;  // Integration
    std::uint64_t interval = 0;                                    // Integration, Prefilter
    std::uint64_t begin_bits = 0;                                  // Integration
    std::uint64_t end_bits = 0;
    ReturnPoint returned{};   // Return
    EvaluationPoint bound{};  // Bounds
    synth::PhaseMixtureWork work{};
    friend bool operator==(const PhaseFault&, const PhaseFault&) = default;
};

struct FaultCause {
    enum class Kind : std::uint8_t {
        Phase,
        WavetablePreparation,
        NonfiniteSample,
        WorkOverflow,
        SourceRejected,
        SourceProgram,
    };
    Kind kind = Kind::SourceRejected;
    PhaseFault phase{};
    PreparationFailure wavetable = PreparationFailure::InvalidRate;
    SourceProgramFailure program = SourceProgramFailure::EventCapacity;
    friend bool operator==(const FaultCause&, const FaultCause&) = default;
};

// Where and why a block failed.
struct RenderFault {
    std::uint64_t offset = 0;  // frame in the block
    std::uint64_t track = 0;
    std::uint64_t generation = 0;
    std::optional<std::uint64_t> tail_slot = std::nullopt;  // an old tail ringing out failed
    std::optional<std::uint8_t> voice = std::nullopt;       // below 64
    std::optional<std::uint32_t> node = std::nullopt;
    std::optional<std::uint8_t> lane = std::nullopt;  // below 4
    FaultCause cause{};
    friend bool operator==(const RenderFault&, const RenderFault&) = default;
};

// The render work counters of a failing render: source frames, then the 32
// phase reconstruction counters in the integrator's order, widened.
struct RenderWork {
    static constexpr std::size_t kCounters = 33;
    static constexpr std::size_t kSourceFrames = 0;
    std::array<std::uint64_t, kCounters> counters{};
    bool overflowed = false;
    friend constexpr bool operator==(const RenderWork&, const RenderWork&) = default;
};

struct RenderFaultEvent {
    std::optional<RenderFault> fault = std::nullopt;
    RenderWork work{};
    std::uint64_t completed = 0;  // frames rendered before the fault
    std::uint64_t committed_commands = 0;
    std::uint64_t ordinal = 0;  // from 1, issued by the audio side
    SessionRevision scope{};
    std::uint64_t requested = 0;
    friend bool operator==(const RenderFaultEvent&, const RenderFaultEvent&) = default;
};

struct RenderDiagnosticHealth {
    std::uint64_t ordinal = 0;  // latest fault; 0 when none and when exhausted
    bool active = false;        // a fault is outstanding
    std::uint64_t dropped = 0;  // faults the full ring could not take
    bool exhausted = false;     // ordinals or the dropped count used up
    friend constexpr bool operator==(const RenderDiagnosticHealth&, const RenderDiagnosticHealth&) = default;
};

struct DrainedRenderDiagnostics {
    std::uint64_t moved = 0;
    RenderDiagnosticHealth health;
};

// The health word w is 2 * ordinal + active, all ones once exhausted (and
// 2^64 - 2 once exhausted with no fault outstanding).
class RenderDiagnosticsChannel {
public:
    // "render diagnostic channel unavailable" when the ring cannot be had.
    static Result<std::unique_ptr<RenderDiagnosticsChannel>, HostStateError> create();

    // Audio side. Stamps the next ordinal into the event and queues it; a
    // full ring counts a drop. Nothing once exhausted.
    void record_fault(RenderFaultEvent event) noexcept;
    // A block that rendered all its requested frames (requested > 0).
    void record_complete() noexcept;

    // Control side: up to `out.size()` events, oldest first (0 when the
    // ring's consumer end is busy), and the health.
    DrainedRenderDiagnostics drain(std::span<std::optional<RenderFaultEvent>> out) noexcept;
    RenderDiagnosticHealth health() const noexcept;

    // Tests: the ordinal counter as if that many faults had been recorded.
    void set_ordinal_for_testing(std::uint64_t ordinal) noexcept { ordinal_ = ordinal; }
    void set_dropped_for_testing(std::uint64_t dropped) noexcept { dropped_.store(dropped); }

private:
    explicit RenderDiagnosticsChannel(std::unique_ptr<sync::SpscRing<RenderFaultEvent>> ring) noexcept
        : ring_(std::move(ring)) {}

    std::unique_ptr<sync::SpscRing<RenderFaultEvent>> ring_;
    std::atomic<std::uint64_t> word_{0};
    std::atomic<std::uint64_t> dropped_{0};
    std::uint64_t ordinal_ = 0;  // audio side only
};

}  // namespace orrin::synth_host
