// The editor's copies of what the processor reports about the running sound:
// the session status, the render diagnostic health, the output scope and the
// live-signal snapshot the panel draws, with what it knows of the observed
// source, the observer, a replayed performance and the engine's telemetry.
// Plain values the editor copies freely; their shared parts are immutable
// and reference-counted. Each record compares field by field, shared parts
// by content, and has a canonical text (canonical.hpp) that changes with
// every field, for the view's change fingerprint.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "orrin/service/editor/wire/diagnostics/collector.hpp"
#include "orrin/sound_design/session/editing/document.hpp"
#include "orrin/synth/modular/compile/assets/sources.hpp"
#include "orrin/synth/observation/error.hpp"
#include "orrin/synth/observation/probe.hpp"
#include "orrin/synth_host/runtime/observation/snapshot.hpp"
#include "orrin/synth_host/runtime/owner/diagnostics.hpp"
#include "orrin/synth_host/runtime/owner/status.hpp"

namespace orrin::plugin::observation {

using synth::ObservationError;
using synth_host::ObservationPacket;
using synth_host::RenderDiagnosticHealth;
using synth_host::SessionRevision;
using synth_host::SessionStatus;
using Probe = synth::ProbeRequest;
using ScopeFrame = pcm::CaptureBlock;
using Digest = sound_design::Digest;

// Equal when both are absent, or both present with equal values.
template <class T>
bool same_shared(const std::shared_ptr<const T>& a, const std::shared_ptr<const T>& b) noexcept {
    return a == b || (a && b && *a == *b);
}

// The output scope as the editor decoded it: connected, dropped frames and
// the newest checked capture block (the wire's scope frame).
using OutputScopeSnapshot = service::editor::OutputScope;

struct Query {
    std::uint8_t track = 0;
    Probe probe;
    friend bool operator==(const Query&, const Query&) = default;
};

// The resource banks a prepared design's program holds, ascending by identity.
struct ResourceBanks {
    std::vector<synth::compile::WavetableHandle> wavetables;
    std::vector<synth::compile::SpectrumHandle> spectra;
    std::vector<synth::compile::SampleHandle> samples;
};

// The prepared design an observation or a replayed graph runs on. Immutable
// and shared, so its canonical text (the sound's content digest and one
// content digest per bank) is computed once per object: a large bank is read
// on the first call only.
class PreparedPatch {
public:
    PreparedPatch(const Digest& document, ResourceBanks banks) : document_(document), banks_(std::move(banks)) {}
    // The sound's digest and the banks of its compiled program.
    static std::shared_ptr<const PreparedPatch> of(const sound_design::SoundDocument& sound);

    PreparedPatch(const PreparedPatch&) = delete;
    PreparedPatch& operator=(const PreparedPatch&) = delete;

    const Digest& document_digest() const noexcept { return document_; }
    const ResourceBanks& banks() const noexcept { return banks_; }

    // "PreparedPatch { document: <hex>, wavetables: [...], spectra: [...],
    // samples: [...] }", each bank as its identity and content digest. Safe
    // to call from several threads.
    std::string_view canonical_text() const;

    // The same digest and banks of equal content.
    friend bool operator==(const PreparedPatch& a, const PreparedPatch& b) noexcept;

private:
    Digest document_;
    ResourceBanks banks_;
    mutable std::once_flag text_once_;
    mutable std::string text_;
};
using SharedPreparedPatch = std::shared_ptr<const PreparedPatch>;

struct ReplayGraph {
    SharedPreparedPatch patch;  // absent for a track without a modular instrument
    std::uint8_t voices = 0;
    friend bool operator==(const ReplayGraph& a, const ReplayGraph& b) noexcept {
        return same_shared(a.patch, b.patch) && a.voices == b.voices;
    }
};

struct ReplayCatalog {
    std::vector<std::vector<ReplayGraph>> tracks;
    friend bool operator==(const ReplayCatalog&, const ReplayCatalog&) = default;
};

struct ClockMeter {
    std::uint64_t quarter_bits = 0;  // binary64
    std::uint64_t tempo_bits = 0;    // binary64
    bool playing = false;
    friend bool operator==(const ClockMeter&, const ClockMeter&) = default;
};

inline constexpr std::size_t kGraphWorkCounters = 19;

struct GraphWorkMeter {
    bool known = false;
    std::array<std::uint64_t, kGraphWorkCounters> values{};
    friend bool operator==(const GraphWorkMeter&, const GraphWorkMeter&) = default;
};

struct InputTelemetry {
    std::array<std::uint8_t, 5> spec{};  // the five bytes that set up the MIDI input's mapping
    std::uint32_t zones = 0;
    std::uint32_t ranges = 0;
    std::uint32_t keys = 0;
    std::uint64_t rejected = 0;
    std::uint64_t unmatched = 0;
    bool exhausted = false;
    friend bool operator==(const InputTelemetry&, const InputTelemetry&) = default;
};

// The MIDI input resource the engine holds, by its identity.
struct MidiInputResource {
    std::uint64_t identity = 0;
    friend bool operator==(const MidiInputResource&, const MidiInputResource&) = default;
};

struct EngineTelemetry {
    ClockMeter musical_time;
    float latency_samples = 0.0f;
    std::uint32_t effect_latency_frames = 0;
    std::vector<bool> note_action_tracks;
    std::vector<bool> global_expression_tracks;
    std::vector<std::optional<InputTelemetry>> midi_inputs;
    std::vector<GraphWorkMeter> graph_work_tracks;
    std::vector<std::uint64_t> track_generations;
    GraphWorkMeter graph_work;
    std::uint32_t graph_budget_rejections = 0;
    std::uint64_t position_frames = 0;
    bool playing = false;
    std::uint32_t active_voices = 0;
    std::uint64_t blocks_rendered = 0;
    std::uint32_t skipped_note_ons = 0;
    std::uint32_t last_block_micros = 0;
    std::uint32_t block_budget_micros = 0;
    std::uint32_t overrun_blocks = 0;
    std::uint64_t source_faults = 0;
    std::shared_ptr<const MidiInputResource> midi_resource;

    // The latency compares by its bits, so NaN equals itself.
    friend bool operator==(const EngineTelemetry& a, const EngineTelemetry& b) noexcept;
};

struct ReplayContext {
    std::shared_ptr<const ReplayCatalog> catalog;
    std::shared_ptr<const EngineTelemetry> engine;
    std::uint64_t source_frame = 0;
    std::uint64_t submitted_frame = 0;
    std::uint64_t duration = 0;
    bool source_finished = false;
    std::uint64_t output_missing_frames = 0;
    friend bool operator==(const ReplayContext& a, const ReplayContext& b) noexcept {
        return same_shared(a.catalog, b.catalog) && same_shared(a.engine, b.engine) &&
               a.source_frame == b.source_frame && a.submitted_frame == b.submitted_frame && a.duration == b.duration &&
               a.source_finished == b.source_finished && a.output_missing_frames == b.output_missing_frames;
    }
};

struct HostObservationTag {
    std::optional<SessionRevision> session;
    std::uint64_t reset_epoch = 0;
    friend bool operator==(const HostObservationTag&, const HostObservationTag&) = default;
};

struct HostedSource {
    std::uint64_t connection = 0;
    SessionRevision stream;
    HostObservationTag tag;
    std::uint32_t source_rate_bits32 = 0;
    std::optional<std::uint64_t> host_rate_bits64;
    friend bool operator==(const HostedSource&, const HostedSource&) = default;
};

struct ObserverView {
    std::optional<Query> query;
    std::uint64_t subscribers = 0;
    bool registered = false;
    std::uint64_t revision = 0;
    friend bool operator==(const ObserverView&, const ObserverView&) = default;
};

// The state of the observation; `Issue` carries the failure it shows.
class LiveSignalStatus {
public:
    enum class Kind : std::uint8_t {
        Stopped = 0,
        Off = 1,
        ApplyingDesign = 2,
        WaitingForSamples = 3,
        Live = 4,
        Issue = 5,
        Unavailable = 6,
        Stopping = 7,
    };

    constexpr LiveSignalStatus() noexcept = default;
    // Any kind but Issue (stops the process otherwise).
    LiveSignalStatus(Kind kind) noexcept;  // NOLINT(google-explicit-constructor): a variant without data
    static LiveSignalStatus issue(const ObservationError& error) noexcept;

    Kind kind() const noexcept { return kind_; }
    // The failure of Issue, none otherwise.
    const std::optional<ObservationError>& error() const noexcept { return error_; }

    // What the status panel shows: the failure's message for Issue, nothing
    // for Live (the panel plots instead).
    std::string message() const;
    // "Off", "Issue(GraphChanged { actual: 4 })".
    std::string canonical_text() const;

    friend bool operator==(const LiveSignalStatus&, const LiveSignalStatus&) = default;

private:
    Kind kind_ = Kind::Off;
    std::optional<ObservationError> error_;
};

using PacketList = std::vector<ObservationPacket>;

// The shared empty packet list of every cleared snapshot.
const std::shared_ptr<const PacketList>& empty_packets();

struct LiveSignalViewSnapshot {
    std::uint64_t stream = 0;
    std::uint64_t token = 0;
    std::optional<Query> query;
    SharedPreparedPatch design;
    LiveSignalStatus status;
    std::uint64_t dropped = 0;
    std::optional<ObservationPacket> latest;
    std::shared_ptr<const PacketList> points = empty_packets();  // oldest first; never null
    std::optional<ReplayContext> replay;
    std::optional<HostedSource> hosted;
    std::string detail;
    std::optional<ObserverView> observer;

    friend bool operator==(const LiveSignalViewSnapshot& a, const LiveSignalViewSnapshot& b) noexcept {
        return a.stream == b.stream && a.token == b.token && a.query == b.query && same_shared(a.design, b.design) &&
               a.status == b.status && a.dropped == b.dropped && a.latest == b.latest &&
               same_shared(a.points, b.points) && a.replay == b.replay && a.hosted == b.hosted &&
               a.detail == b.detail && a.observer == b.observer;
    }
};

// The snapshot a frame draws: the stored one while the panel asks for its
// query; otherwise a cleared one for the requested query (no latest packet,
// no hosted source, the shared empty list) that waits for samples, or, when
// nothing is requested any longer, for the processor to stop the earlier
// observation; the stored snapshot says Off only once the processor did.
LiveSignalViewSnapshot build_live_signal_snapshot(const LiveSignalViewSnapshot& stored,
                                                  const std::optional<Query>& requested);

}  // namespace orrin::plugin::observation
