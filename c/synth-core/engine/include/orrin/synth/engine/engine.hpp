// The render-side state of one synth engine: its tracks (instrument, note
// sequencer, alignment delay, gain), the transport, the musical clock, the
// master gain, the MPE input hosts, the optional work limits and the shared
// telemetry. Built cold on a preparing thread; the cold setup steps run
// before the first block, after which the render owns it exclusively.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "orrin/base/error.hpp"
#include "orrin/dsp/memory/resources.hpp"
#include "orrin/filter/ramp/parameter_ramp.hpp"
#include "orrin/synth/effect/error.hpp"
#include "orrin/synth/effect/setup.hpp"
#include "orrin/synth/engine/budget.hpp"
#include "orrin/synth/engine/command.hpp"
#include "orrin/synth/engine/effects/runtime.hpp"
#include "orrin/synth/engine/error.hpp"
#include "orrin/synth/engine/render/staged.hpp"
#include "orrin/synth/engine/sequencer.hpp"
#include "orrin/synth/engine/telemetry.hpp"
#include "orrin/synth/engine/transport.hpp"
#include "orrin/synth/engine/work.hpp"
#include "orrin/synth/instrument/contract/factory.hpp"
#include "orrin/synth/instrument/contract/instrument.hpp"
#include "orrin/synth/latency/delay.hpp"
#include "orrin/synth/mpe/config.hpp"
#include "orrin/synth/mpe/receiver/routing.hpp"
#include "orrin/synth/replacement/group.hpp"
#include "orrin/synth/replacement/outcome.hpp"
#include "orrin/synth/replacement/policy.hpp"
#include "orrin/synth/tempo/error.hpp"
#include "orrin/synth/tempo/state.hpp"

namespace orrin::synth {

struct EffectsStage;
struct EffectsHandoffEndpoint;
class VoiceExecution;
struct OfflineDemand;
class OfflineExecutionError;

// How the musical clock starts.
struct MusicalClockStart {
    enum class Kind : std::uint8_t { Loop = 0, Running = 1, Stopped = 2, StoppedAt = 3 };
    Kind kind = Kind::Stopped;
    std::optional<LoopRegion> range;  // Loop
    std::uint64_t position = 0;       // StoppedAt
};

// Builds a track's instrument, with storage reserved from the budget when
// one is given.
using InstrumentBuilder = std::function<Result<std::unique_ptr<Instrument>, InstrumentBuildError>(
    const dsp::SynthesisBudget* budget, float sample_rate)>;

// The rate an engine runs at: clamped to 8000..=384000 Hz and rounded, halves
// away from zero; 48000 for a rate that is not finite.
float engine_rate(float rate) noexcept;

// The MPE entries in order: input 0..=15 and not twice, the member counts,
// then each zone track, which must qualify and serve one zone only.
Status<InstrumentBuildError> check_midi_inputs(std::span<const MpeInputConfig> entries,
                                               const std::function<bool(std::uint8_t)>& qualifies);
// The instrument factory over `spec`: budgeted when the engine has a budget.
InstrumentBuilder factory_instrument(InstrumentSpec spec);

struct TrackSpec {
    InstrumentBuilder instrument;  // usually `factory_instrument`
    std::optional<NoteSequence> sequence;
    float gain = 1.0f;
};

struct EngineSpec {
    MusicalClockStart musical_clock;
    std::optional<MusicalTimeRecord> initial_tempo;
    std::vector<TrackSpec> tracks;
    std::uint64_t voice_limit = 0;  // 0 asks for the default
    float master_gain = 1.0f;
};

// A replaced instrument still ringing out: the lease of the committed member
// that holds it, with its latency delay and work model. Empty when free.
struct OldTailSlot {
    std::optional<ReplacementLease> lease;

    // Stops the process for a mapping continuation, which never rings out.
    const ReplacementMember* member() const noexcept;
};

// Whether a line still has sound to give out.
inline bool delay_holds_sound(const LatencyDelay& delay) noexcept {
    return delay.mode() != LatencyMode::Bypass && delay.non_silent() != 0;
}

struct Track {
    Track(std::unique_ptr<Instrument> played, LatencyDelay alignment) noexcept
        : latency(std::move(alignment)), instrument(std::move(played)) {}

    std::optional<WorkCounts> work_model;
    TrackSequencer sequencer;
    LatencyDelay latency;
    std::unique_ptr<Instrument> instrument;
    std::vector<OldTailSlot> old_tails;
    // The track's insert effects, processed before it is mixed.
    std::unique_ptr<EffectRuntime> insert_chain;
    filter::ParameterRamp gain_smoother;
    std::uint64_t generation = 0;
    std::optional<Expression> performance_controls;
    float gain = 1.0f;
    bool muted = false;
    bool sustain_down = false;

    // The work of the old tails, each model scaled by its sounding voices;
    // none when one of them is unmodelled.
    std::optional<WorkCounts> old_tail_work() const noexcept;
    // The sounding voices of the old tails.
    std::uint64_t old_tail_voice_count() const noexcept;
    // Render thread: lets go of every old tail that is idle with a silent
    // line; its group goes back to the producer once all its members have.
    void drop_idle_tails() noexcept;
    // The instrument, its line or an old tail still sounds.
    bool is_busy() const noexcept;
};

// An input's status entry with the receiver's current state.
MidiInputStatus refreshed_status(MidiInputStatus entry, const MpeStatus& status) noexcept;

// What the telemetry shows of a track.
TrackTelemetry track_telemetry(const Track& track) noexcept;

class Engine final : private SequencedTracks, private TrackWorkView {
public:
    static constexpr double kGainRampMs = 15.0;

    // Refuses with the first track's instrument refusal; everything reserved
    // so far goes back to the budget.
    static Result<Engine, InstrumentBuildError> build(EngineSpec spec, const dsp::SynthesisBudget* budget,
                                                      float sample_rate);
    static Engine build_unlimited(EngineSpec spec, float sample_rate);

    Engine(Engine&&) noexcept;
    Engine& operator=(Engine&&) noexcept;
    ~Engine() override;

    // Render thread, between sub-blocks: applies one command. Refusals drop
    // it silently; refused note starts are only counted.
    void apply_command(const EngineCommand& command) noexcept;
    // A musical-time change, with its refusal handed back.
    Status<MusicalTimeError> set_musical_time(const MusicalTimeRecord& change) noexcept;
    // Delivers a note command to a track; for a start, true when neither the
    // voice limit nor the work budget refused it.
    bool route_event(std::uint8_t track, const NoteCommand& command) noexcept;
    std::uint32_t refused_notes() const noexcept { return refused_notes_; }
    std::uint32_t budget_refused_notes() const noexcept { return budget_refused_notes_; }

    // Render thread, between blocks: every track and input back to rest.
    // Old tails let go, instruments and effect chains reset, pending holds
    // cleared, gain ramps at their targets, MIDI inputs reset, the musical
    // clock re-anchored where it stands. Allocates nothing.
    void reset_host_input() noexcept;
    // Render thread: Stop and Seek release the sequencers' held keys first.
    void apply_transport(const TransportCommand& command) noexcept;
    // Render thread, at a block start: the update comes back holding the
    // replaced sequences.
    void install_sequences(SequenceUpdate& update) noexcept;

    // Installs, replaces or (with none) removes the work limits. Refused
    // limits leave the engine and its telemetry unchanged.
    Status<GraphBudgetError> set_work_budget(std::optional<WorkBudget> limits) noexcept;
    // The sum over tracks of each model times its sounding voices, old tails
    // included; none when any instrument is unmodelled.
    std::optional<WorkCounts> current_work() const noexcept;

    // Cold setup: validates the MPE entries against the tracks, reserves and
    // builds one receiver per entry and publishes their status.
    static Result<Engine, InstrumentBuildError> with_midi_inputs(Engine engine, std::vector<MpeInputConfig> entries);

    // Cold setup on a quiescent engine that has not rendered and whose
    // telemetry nobody else holds: every track gets `tail_slots` old-tail
    // slots and a line to `latency_reservation` + 32 samples, the latency
    // every replacement instrument is aligned to.
    static Result<Engine, ReplacementError> enable_track_replacement(Engine engine, std::uint64_t tail_slots,
                                                                     float latency_reservation);
    // Cold setup, once, before the first render: builds the setup's insert
    // chains and output stage with storage from the engine's budget. On a
    // refusal the engine is gone and only the error comes back.
    static Result<Engine, EffectGraphError> install_effects(Engine engine, const EffectGraphs& graphs,
                                                            const EffectsSetup& setup);
    EffectsStage* effects_stage() noexcept { return effects_stage_.get(); }
    const EffectsStage* effects_stage() const noexcept { return effects_stage_.get(); }
    const std::optional<dsp::SynthesisReservation>& effects_reservation() const noexcept {
        return effects_reservation_;
    }
    bool effects_handoff_enabled() const noexcept { return effects_handoff_ != nullptr; }
    const EffectsHandoffEndpoint* effects_handoff() const noexcept { return effects_handoff_.get(); }
    // The runtime an effect bus addresses: a track's insert chain or the
    // master runtime; none when it is not running.
    EffectRuntime* effect_target(EffectBus bus) noexcept;
    const EffectRuntime* effect_target(EffectBus bus) const noexcept;
    const std::optional<dsp::SynthesisBudget>& budget() const noexcept { return budget_; }

    // Cold setup before the first render: configures offline voice execution
    // with `workers` (0 automatic) and attaches its pool to every instrument
    // that wants it; answers the largest worker count, the instruments
    // registered and their scratch bytes.
    Result<OfflineDemand, OfflineExecutionError> prepare_offline_execution(std::size_t workers);
    // What the track and old-tail instruments report of their offline work.
    OfflineDemand offline_demand() const;
    const VoiceExecution* offline_execution() const noexcept { return offline_execution_.get(); }

    // The producer's handles, once, after replacement was enabled.
    std::optional<ReplacementPublisher> replacement_publisher();
    bool replacement_enabled() const noexcept { return replacement_ != nullptr; }
    const ReplacementStream* replacement_stream() const noexcept;

    // No instrument, line or old tail sounds.
    bool is_quiescent() const noexcept;
    // False for a track that does not exist.
    bool track_is_busy(std::size_t track) const noexcept;
    bool track_claims_key(std::size_t track, NoteId note) const noexcept;
    // The policy replacement was enabled with.
    std::optional<ReplacementPolicy> replacement_policy() const noexcept;

    // Render thread, in a staged block: begins every staged instrument (track
    // instruments and old tails) for `frames` (at most 256) and renders them
    // frame by frame until one reports; every staged output then holds the
    // frames before that one.
    StagedProbe probe_staged_block(std::uint64_t frames, ObservationProbe& probe) noexcept;

    // For a caller that polled the effects hand-off or committed replacement
    // groups itself before this block: the render skips that call once.
    void skip_next_effects_poll() noexcept { effects_poll_ = OneShotFlag::SkipOnce; }
    void skip_next_commit() noexcept {
        if (replacement_) replacement_->commit_flag = OneShotFlag::SkipOnce;
    }
    OneShotFlag replacement_commit_flag() const noexcept {
        return replacement_ ? replacement_->commit_flag : OneShotFlag::Absent;
    }

    // The render's two scratch channels of 256 samples.
    std::span<float> scratch_left() noexcept { return scratch_left_; }
    std::span<float> scratch_right() noexcept { return scratch_right_; }
    std::uint64_t block_count() const noexcept { return block_count_; }

    float sample_rate() const noexcept { return sample_rate_; }
    std::uint64_t voice_limit() const noexcept { return voice_limit_; }
    float master_gain() const noexcept { return master_gain_setting_; }
    const filter::ParameterRamp& master_gain_smoother() const noexcept { return master_gain_; }
    std::uint64_t sequence_extent() const noexcept { return sequence_extent_; }
    float compensated_latency() const noexcept { return telemetry_->compensated_latency; }
    const TempoState& transport() const noexcept { return transport_; }
    const EngineTransport& musical_clock() const noexcept { return clock_; }
    const std::optional<WorkBudget>& work_limits() const noexcept { return work_limits_; }
    const std::vector<Track>& tracks() const noexcept { return tracks_; }
    // One track for whoever holds the engine exclusively (the render thread,
    // a test between blocks); the list itself stays the engine's. Stops the
    // process for a track that does not exist.
    Track& track(std::size_t index) noexcept;
    const std::shared_ptr<EngineTelemetry>& telemetry() const noexcept { return telemetry_; }
    // One place per input number up to the highest configured.
    std::size_t midi_input_places() const noexcept { return midi_inputs_.size(); }
    bool has_midi_input(std::size_t input) const noexcept;
    const std::optional<dsp::SynthesisReservation>& midi_input_reservation() const noexcept {
        return midi_reservation_;
    }
    bool has_rendered() const noexcept { return has_rendered_; }
    const RenderOutcome& last_outcome() const noexcept { return last_outcome_; }
    OneShotFlag effects_poll() const noexcept { return effects_poll_; }
    const LoopRegion* construction_loop() const noexcept {
        return construction_clock_.loop ? &*construction_clock_.loop : nullptr;
    }

private:
    friend struct ReplacementGroup;
    friend class EffectsHandoff;
    friend class EngineBlock;

    Engine() = default;

    std::size_t track_count() const noexcept override { return tracks_.size(); }
    TrackSequencer& sequencer(std::size_t track) noexcept override { return tracks_[track].sequencer; }
    Instrument& instrument(std::size_t track) noexcept override { return *tracks_[track].instrument; }

    const WorkCounts* track_model(std::size_t track) const noexcept override;
    std::uint64_t track_active_voices(std::size_t track) const noexcept override;
    std::size_t tail_count(std::size_t track) const noexcept override;
    const WorkCounts* tail_model(std::size_t track, std::size_t tail) const noexcept override;
    std::uint64_t tail_active_voices(std::size_t track, std::size_t tail) const noexcept override;

    // Hands the track's instrument its performance controls; when it accepts,
    // the track remembers them as its current controls.
    bool set_performance_controls(std::uint8_t track, const Expression& controls) noexcept;
    bool is_note_sounding(std::uint8_t track, NoteId id) const noexcept;
    // One message through an MPE receiver: what it delivers goes to the
    // tracks; a note it wants started passes the note admission, and the
    // receiver hears the outcome.
    void route_midi(MpeReceiver& receiver, midi::ChannelMessage message) noexcept;
    void deliver(const MpeDelivery& delivery) noexcept;

    std::uint64_t sounding_voices() const noexcept;
    bool start_note(std::uint8_t track, const IdentifiedEvent* event, const note_command::NoteOn* plain) noexcept;
    void refresh_midi_status(std::uint8_t input) noexcept;

    RenderOutcome last_outcome_;
    OneShotFlag effects_poll_ = OneShotFlag::Absent;
    std::vector<std::unique_ptr<MpeReceiver>> midi_inputs_;
    std::vector<float> scratch_left_;
    std::vector<float> scratch_right_;
    TempoState transport_;
    TempoState construction_transport_;
    std::optional<WorkBudget> work_limits_;
    filter::ParameterRamp master_gain_;
    std::uint64_t sequence_extent_ = 0;
    std::uint64_t voice_limit_ = 128;
    std::uint64_t block_count_ = 0;
    std::optional<dsp::SynthesisBudget> budget_;
    std::optional<dsp::SynthesisReservation> midi_reservation_;
    std::optional<dsp::SynthesisReservation> midi_status_reservation_;
    std::shared_ptr<EngineTelemetry> telemetry_;
    std::unique_ptr<ReplacementEndpoint> replacement_;
    std::unique_ptr<EffectsStage> effects_stage_;
    std::optional<dsp::SynthesisReservation> effects_reservation_;
    std::unique_ptr<EffectsHandoffEndpoint> effects_handoff_;
    std::unique_ptr<VoiceExecution> offline_execution_;
    std::vector<Track> tracks_;
    EngineTransport clock_;
    EngineTransport construction_clock_;
    float sample_rate_ = 48000.0f;
    float master_gain_setting_ = 1.0f;
    std::uint32_t refused_notes_ = 0;
    std::uint32_t budget_refused_notes_ = 0;
    bool has_rendered_ = false;
    // Copied into the replacement stream when replacement is enabled.
    std::uint8_t stream_flag_ = 0;
};

}  // namespace orrin::synth
