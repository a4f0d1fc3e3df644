/*
 * Builds an engine from its spec and manages its control state: tracks and their latency
 * alignment, work budget, input resets, MPE receivers and replaced instruments that still sound.
 * Construction is staged: build creates tracks and telemetry, then with_midi_inputs and
 * enable_track_replacement, in that order, take the engine by value and extend it while the
 * telemetry still has a single owner. Replaced instruments sit in per-track tail slots, which the
 * busy, work, voice and note queries all walk, so they keep counting until their slot is released.
 */
#include "orrin/synth/engine/engine.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include "orrin/base/assert.hpp"
#include "orrin/base/saturating.hpp"
#include "orrin/synth/engine/effects/handoff.hpp"
#include "orrin/synth/engine/effects/stage.hpp"
#include "orrin/synth/instrument/contract/replacement_profile.hpp"
#include "orrin/synth/latency/alignment.hpp"
#include "orrin/synth/mpe/receiver/routing.hpp"
#include "orrin/synth/offline/execution/voice_execution.hpp"

namespace orrin::synth {
namespace {

constexpr std::size_t kScratchFrames = 256;

// Non-finite input is replaced before clamping because std::clamp would pass NaN through. Infinity
// therefore gives 1, not 4, while -1 gives 0 and 9 gives 4.
float clamped_gain(float gain) noexcept { return std::clamp(std::isfinite(gain) ? gain : 1.0f, 0.0f, 4.0f); }

// An empty result means the cost is unknown, not zero; set_work_budget refuses a track in that
// state.
std::optional<WorkCounts> work_model(const Instrument& instrument) noexcept {
    const ReplacementProfile* profile = instrument.replacement_profile();
    if (profile == nullptr) return std::nullopt;
    return profile->work;
}

}  // namespace

// Uses the instrument factory's own cleaning, so the engine and its instruments work at the same
// rate.
float engine_rate(float rate) noexcept { return instrument_factory::clean_rate(rate); }

TrackTelemetry track_telemetry(const Track& track) noexcept {
    return {{track.instrument->supports_independent_notes(), track.instrument->supports_global_expression()},
            track.work_model,
            track.generation};
}

// The builder owns its copy of the spec, so it does not depend on the caller's object and can run
// more than once. A null budget selects the unlimited build path.
InstrumentBuilder factory_instrument(InstrumentSpec spec) {
    return [spec = std::move(spec)](const dsp::SynthesisBudget* budget,
                                    float rate) -> Result<std::unique_ptr<Instrument>, InstrumentBuildError> {
        if (budget == nullptr) return instrument_factory::build(spec, rate);
        ORRIN_ASSIGN_OR_RETURN_WITH(auto built, instrument_factory::build_with_limits(spec, budget, false, rate),
                                    InstrumentBuildError::resource);
        return built;
    };
}

// An empty slot gives null, so callers can walk all slots without tracking which are in use. A
// mapping continuation in a slot breaks the storage rule and is treated as an internal error.
const ReplacementMember* OldTailSlot::member() const noexcept {
    if (!lease) return nullptr;
    const ReplacementMember& m = lease->item();
    if (m.kind == ReplacementMember::Kind::MappingContinuation) {
        stop("internal error: entered unreachable code: mapping owners never enter old-tail storage");
    }
    return &m;
}

// The result is empty if an occupied slot has no cost model, because a partial sum would
// understate the load. With no tails it is the default sum, not an empty result.
std::optional<WorkCounts> Track::old_tail_work() const noexcept {
    WorkCounts sum;
    for (const OldTailSlot& slot : old_tails) {
        const ReplacementMember* m = slot.member();
        if (m == nullptr) continue;
        if (!m->work_model) return std::nullopt;
        sum += m->work_model->scaled(m->instrument->active_voice_count());
    }
    return sum;
}

std::uint64_t Track::old_tail_voice_count() const noexcept {
    std::uint64_t voices = 0;
    for (const OldTailSlot& slot : old_tails) {
        if (const ReplacementMember* m = slot.member())
            voices = saturating_add(voices, m->instrument->active_voice_count());
    }
    return voices;
}

// An idle instrument may still have audio waiting in its latency line, so the lease is released
// only when both are silent. The slot itself stays in the vector for reuse.
void Track::drop_idle_tails() noexcept {
    for (OldTailSlot& slot : old_tails) {
        const ReplacementMember* m = slot.member();
        if (m != nullptr && m->instrument->is_idle() && !delay_holds_sound(*m->latency)) slot.lease.reset();
    }
}

// Follows the track's whole path: instrument, alignment delay, insert chain and old tails. The
// delay counts separately because it can hold sound after the instrument has gone idle.
bool Track::is_busy() const noexcept {
    if (!instrument->is_idle() || delay_holds_sound(latency)) return true;
    if (insert_chain && !insert_chain->at_rest()) return true;
    for (const OldTailSlot& slot : old_tails) {
        const ReplacementMember* m = slot.member();
        if (m != nullptr && (!m->instrument->is_idle() || delay_holds_sound(*m->latency))) return true;
    }
    return false;
}

// Defaulted here, where the includes make the types behind the owning pointers complete, as
// unique_ptr needs when it destroys them.
Engine::Engine(Engine&&) noexcept = default;
Engine& Engine::operator=(Engine&&) noexcept = default;
Engine::~Engine() = default;

// Goes over the tracks twice, since the alignment target depends on the latencies of all
// instruments and so the final delays can only be made once each instrument exists. Any failure
// returns before the engine is handed out.
Result<Engine, InstrumentBuildError> Engine::build(EngineSpec spec, const dsp::SynthesisBudget* budget,
                                                   float sample_rate) {
    Engine e;
    const float rate = engine_rate(sample_rate);
    e.sample_rate_ = rate;
    const std::vector<TrackSpec> specs = std::move(spec.tracks);
    e.tracks_.reserve(specs.size());
    std::vector<float> latencies;
    latencies.reserve(specs.size());

    for (const TrackSpec& ts : specs) {
        ORRIN_ASSIGN_OR_RETURN(auto instrument, ts.instrument(budget, rate));
        const float latency = instrument->latency();
        // Own latency and target are equal here, which makes a provisional delay; the loop below
        // replaces it once the common target is known.
        Track track(std::move(instrument), track_alignment_delay(latency, latency));
        if (ts.sequence) track.sequencer.load(*ts.sequence);
        // The extent is the furthest end among the track sequences, so ends at 1000 and 4000 give
        // 4000.
        e.sequence_extent_ = std::max(e.sequence_extent_, track.sequencer.end_frame());
        track.work_model = work_model(*track.instrument);
        track.gain = clamped_gain(ts.gain);
        track.gain_smoother = filter::parameter_ramp_coefficient(track.gain, kGainRampMs, rate);
        latencies.push_back(latency);
        e.tracks_.push_back(std::move(track));
    }

    auto telemetry = std::make_shared<EngineTelemetry>();
    telemetry->compensated_latency = alignment_target(latencies);
    for (std::size_t t = 0; t < e.tracks_.size(); ++t) {
        ORRIN_ASSIGN_OR_RETURN_WITH(auto delay,
                                    LatencyDelay::create(budget, latencies[t], telemetry->compensated_latency),
                                    InstrumentBuildError::resource);
        e.tracks_[t].latency = std::move(delay);
    }

    // Zero selects 128. Other values are held between 8 and 1024, so 3 becomes 8 and 5000 becomes
    // 1024.
    e.voice_limit_ = spec.voice_limit == 0 ? 128 : std::clamp<std::uint64_t>(spec.voice_limit, 8, 1024);
    e.master_gain_setting_ = clamped_gain(spec.master_gain);

    const MusicalClockStart& start = spec.musical_clock;
    switch (start.kind) {
        case MusicalClockStart::Kind::Running: e.clock_.playing = true; break;
        case MusicalClockStart::Kind::Stopped: break;
        case MusicalClockStart::Kind::StoppedAt: e.clock_.position = start.position; break;
        case MusicalClockStart::Kind::Loop:
            // A missing, empty or reversed range leaves the loop unset instead of failing
            // construction.
            if (start.range && start.range->end_frame > start.range->start_frame) e.clock_.loop = start.range;
            break;
    }

    telemetry->tracks = std::make_unique<SeqLocked<TrackTelemetry>[]>(e.tracks_.size());
    telemetry->track_count = e.tracks_.size();
    for (std::size_t t = 0; t < e.tracks_.size(); ++t) telemetry->tracks[t].store(track_telemetry(e.tracks_[t]));

    e.transport_ =
        TempoState{.elapsed_frames = 0, .anchor_position = 0.0, .tempo = 120.0, .sample_rate = rate, .running = true};
    if (spec.initial_tempo) {
        const MusicalTimeRecord& change = *spec.initial_tempo;
        // A tempo change that is rejected is ignored, leaving the transport running at 120 from
        // position zero.
        if (auto changed = e.transport_.apply_change(change.position, change.tempo, change.running)) {
            e.transport_ = *changed;
        }
    }
    // Frames times beats per minute, divided by frames per minute, gives the beats since the
    // anchor. At 48000 Hz and tempo 120, 48000 frames make 2 beats.
    const double beat =
        static_cast<double>(e.transport_.elapsed_frames) * e.transport_.tempo / (60.0 * e.transport_.sample_rate) +
        e.transport_.anchor_position;
    telemetry->clock.store({beat, e.transport_.tempo, e.transport_.running, e.clock_.position, e.clock_.playing});

    e.master_gain_ = filter::parameter_ramp_coefficient(e.master_gain_setting_, kGainRampMs, rate);
    e.scratch_left_.assign(kScratchFrames, 0.0f);
    e.scratch_right_.assign(kScratchFrames, 0.0f);
    if (budget != nullptr) e.budget_ = *budget;
    // Moved, not copied, so the use count stays at one, which the later construction steps
    // require.
    e.telemetry_ = std::move(telemetry);
    // Taken after the spec's tempo, position and loop have been applied, so the kept copies
    // describe the real starting state.
    e.construction_transport_ = e.transport_;
    e.construction_clock_ = e.clock_;
    return e;
}

// A null budget takes resource limits out of the build, so a failure is handled as a broken
// assumption instead of being returned.
Engine Engine::build_unlimited(EngineSpec spec, float sample_rate) {
    auto engine = build(std::move(spec), nullptr, sample_rate);
    check(engine.has_value(), "ordinary engine construction has no resource limit");
    return std::move(*engine);
}

// One unmodelled track or tail makes the whole figure unknown. Otherwise each model is scaled by
// its active voices, so a cost of 10 with 3 voices adds 30, and old tails are added to their
// track's share.
std::optional<WorkCounts> Engine::current_work() const noexcept {
    WorkCounts sum;
    for (const Track& track : tracks_) {
        if (!track.work_model) return std::nullopt;
        const auto tails = track.old_tail_work();
        if (!tails) return std::nullopt;
        sum += track.work_model->scaled(track.instrument->active_voice_count());
        sum += *tails;
    }
    return sum;
}

// Checks models track by track first, so the error can name the first track lacking one, then
// requires the present load to fit. The limits are stored only after both checks, so a refusal
// leaves the previous budget in force. An empty argument removes the budget.
Status<GraphBudgetError> Engine::set_work_budget(std::optional<WorkBudget> limits) noexcept {
    if (limits) {
        for (std::size_t t = 0; t < tracks_.size(); ++t) {
            if (!tracks_[t].work_model || !tracks_[t].old_tail_work()) {
                return std::unexpected(GraphBudgetError::unmodelled_track(t));
            }
        }
        const auto work = current_work();
        check(work.has_value(), "all immutable models were checked");
        if (auto violation = limits->check(*work)) return std::unexpected(GraphBudgetError::in_use(*violation));
        work_limits_ = limits;
        telemetry_->current_work.store(current_work());
    } else {
        work_limits_.reset();
        telemetry_->current_work.store(std::nullopt);
    }
    telemetry_->budget_refused_notes.store(budget_refused_notes_, std::memory_order_relaxed);
    return {};
}

// Silences held sound and clears input state without rewinding the transport. Tails are dropped
// outright because they belong to replaced instruments that have no further use once their sound
// is cut.
void Engine::reset_host_input() noexcept {
    for (Track& track : tracks_) {
        for (OldTailSlot& tail : track.old_tails) tail.lease.reset();
        track.instrument->reset();
        if (track.insert_chain) track.insert_chain->reset();
        track.sustain_down = false;
        // Jumping to the target ends a ramp in progress, so gain does not keep gliding after the
        // reset.
        track.gain_smoother.value = track.gain_smoother.target;
    }
    if (effects_stage_ && effects_stage_->master) effects_stage_->master->reset();
    for (auto& input : midi_inputs_) {
        // Receivers are reset after the tracks, and whatever they emit while doing so goes through
        // deliver.
        if (input) input->reset_input([this](const MpeDelivery& d) { deliver(d); });
    }
    master_gain_.value = master_gain_.target;
    // Moves the anchor to the current beat, using the same formula as build, and passes no new
    // tempo and the same running state. If the change is rejected, the old anchor is kept.
    if (auto anchored = transport_.apply_change(
            transport_.anchor_position +
                transport_.tempo * static_cast<double>(transport_.elapsed_frames) / (transport_.sample_rate * 60.0),
            std::nullopt, transport_.running)) {
        transport_ = *anchored;
    }
}

void Engine::apply_transport(const TransportCommand& command) noexcept {
    // The qualified name is needed because an unqualified call would find this member instead of
    // the namespace function.
    synth::apply_transport(clock_, *this, command);
}

void Engine::install_sequences(SequenceUpdate& update) noexcept {
    SequenceUpdate::install(clock_, sequence_extent_, *this, update);
}

// The master effects and alignment lines are asked separately because no track owns them.
// enable_track_replacement relies on this answer before it replaces the delay lines.
bool Engine::is_quiescent() const noexcept {
    if (effects_stage_ && !effects_stage_->at_rest()) return false;
    return std::none_of(tracks_.begin(), tracks_.end(), [](const Track& t) { return t.is_busy(); });
}

Track& Engine::track(std::size_t index) noexcept {
    // A bad index is a broken precondition here, whereas track_is_busy and track_claims_key answer
    // false for one.
    check(index < tracks_.size(), "track index within the engine's tracks");
    return tracks_[index];
}

bool Engine::track_is_busy(std::size_t track) const noexcept {
    return track < tracks_.size() && tracks_[track].is_busy();
}

// Old tails are searched too, so a note still sounding on a replaced instrument remains claimed.
bool Engine::track_claims_key(std::size_t track, NoteId note) const noexcept {
    if (track >= tracks_.size()) return false;
    const Track& t = tracks_[track];
    if (t.instrument->is_note_sounding(note)) return true;
    for (const OldTailSlot& slot : t.old_tails) {
        const ReplacementMember* m = slot.member();
        if (m != nullptr && m->instrument->is_note_sounding(note)) return true;
    }
    return false;
}

// Must run after with_midi_inputs. It reads the configured inputs to mark MPE tracks, and the
// endpoint it creates shares the telemetry, which would trip the single-owner check there.
Result<Engine, ReplacementError> Engine::enable_track_replacement(Engine engine, std::uint64_t tail_slots,
                                                                  float latency_reservation) {
    using Refusal = ReplacementError::Kind;
    // The range test is negated so that NaN, for which both comparisons are false, is refused as
    // well.
    if (!(latency_reservation >= 0.0f && latency_reservation <= 65536.0f) || tail_slots < 1 || tail_slots > 64) {
        return std::unexpected(ReplacementError::of(Refusal::InvalidPolicy));
    }
    // The delay lines are about to be replaced, which would cut sounding audio, and the telemetry
    // is about to be edited in place, which needs a sole owner.
    if (engine.has_rendered_ || !engine.is_quiescent() || engine.replacement_ || engine.telemetry_.use_count() != 1) {
        return std::unexpected(ReplacementError::of(Refusal::AlreadyRunning));
    }
    for (const Track& track : engine.tracks_) {
        const float latency = track.instrument->latency();
        // Also negated for NaN: a latency that cannot be compared is reported as exceeding the
        // reservation.
        if (!(latency <= latency_reservation)) {
            return std::unexpected(ReplacementError::latency_exceeded(latency, latency_reservation));
        }
    }

    // The target comes from the reservation, not from today's slowest instrument, so a later
    // instrument can use more latency, up to that limit, without realigning the other tracks.
    const float compensated = with_fractional_room(latency_reservation);
    std::vector<std::uint8_t> mpe_tracks(engine.tracks_.size(), 0);
    for (std::size_t i = 0; i < engine.telemetry_->midi_input_count; ++i) {
        const MidiInputStatus input = engine.telemetry_->midi_input(i);
        if (input.present == 0) continue;
        // Undoes the packing in input_status: the lower zone's track is the top byte of entry_low,
        // and the upper zone's track is entry_high.
        for (const std::uint32_t track : {(input.entry_low >> 24) & 0xffu, std::uint32_t{input.entry_high}}) {
            if (track < mpe_tracks.size()) mpe_tracks[track] = 1;
        }
    }
    const dsp::SynthesisBudget* budget = engine.budget_ ? &*engine.budget_ : nullptr;
    for (Track& track : engine.tracks_) {
        ORRIN_ASSIGN_OR_RETURN_WITH(auto delay, LatencyDelay::create(budget, track.instrument->latency(), compensated),
                                    ReplacementError::resource);
        track.latency = std::move(delay);
        std::vector<OldTailSlot> slots(tail_slots);
        track.old_tails = std::move(slots);
    }

    check(engine.telemetry_.use_count() == 1, "unpublished telemetry");
    engine.telemetry_->compensated_latency = compensated;
    ReplacementStream stream;
    stream.mpe_tracks = std::move(mpe_tracks);
    stream.tail_slots = tail_slots;
    stream.latency_reservation = latency_reservation;
    stream.budget = engine.budget_;
    stream.sample_rate = engine.sample_rate_;
    stream.compensated_latency = compensated;
    stream.flag = engine.stream_flag_;
    // The cast loses nothing, as tail_slots was limited to 64 above.
    auto [producer, consumer] = sync::mailbox_channel<ReplacementGroup>(static_cast<std::uint32_t>(tail_slots));
    engine.replacement_ = std::make_unique<ReplacementEndpoint>(
        ReplacementEndpoint{ReplacementStreamHandle(std::nullopt, std::move(stream)), std::move(producer),
                            engine.telemetry_, std::move(consumer), OneShotFlag::Normal});
    return engine;
}

// Hands out the only producer, so a second call returns nullopt. The stream and telemetry are
// shared with the endpoint, which keeps the consumer.
std::optional<ReplacementPublisher> Engine::replacement_publisher() {
    if (!replacement_ || !replacement_->producer) return std::nullopt;
    ReplacementPublisher publisher{replacement_->stream.share(), std::move(*replacement_->producer),
                                   replacement_->telemetry};
    replacement_->producer.reset();
    return publisher;
}

std::optional<ReplacementPolicy> Engine::replacement_policy() const noexcept {
    if (!replacement_) return std::nullopt;
    const ReplacementStream& stream = replacement_->stream.get();
    return ReplacementPolicy{stream.latency_reservation, stream.tail_slots};
}

const ReplacementStream* Engine::replacement_stream() const noexcept {
    return replacement_ ? &replacement_->stream.get() : nullptr;
}

// Works on a copy and leaves present, entry_low and entry_high as they came in, so the
// configuration survives each refresh.
MidiInputStatus refreshed_status(MidiInputStatus s, const MpeStatus& status) noexcept {
    s.status_words = {status.dropped_notes, status.unmatched_releases};
    s.lower_members = status.lower_members;
    s.upper_members = status.upper_members;
    // The lower zone takes the low byte and the upper zone the high byte: ranges 48 and 2 pack to
    // 48 + 512 = 560.
    s.member_bend_ranges =
        static_cast<std::uint16_t>(status.lower_member_bend_range | (status.upper_member_bend_range << 8));
    s.manager_bend_ranges =
        static_cast<std::uint16_t>(status.lower_manager_bend_range | (status.upper_manager_bend_range << 8));
    s.active_notes = status.active_notes;
    s.flags = status.identifiers_exhausted ? 1 : 0;
    return s;
}

bool Engine::has_midi_input(std::size_t input) const noexcept {
    return input < midi_inputs_.size() && midi_inputs_[input] != nullptr;
}

namespace {

constexpr std::size_t kReceiverHistory = 2048;
// These fixed figures are what with_midi_inputs charges to the budget; nothing measures the
// objects at run time.
constexpr std::uint64_t kReceiverBytes = 19656;
constexpr std::uint64_t kReceiverAllocations = 2;
constexpr std::uint64_t kStatusBytes = 48;

// From the low byte up, entry_low holds lower members, upper members, input and lower track.
// Values 7, 7, 1 and 2 give 0x02010707. enable_track_replacement unpacks this layout, so the two
// must change together.
MidiInputStatus input_status(const MpeInputConfig& entry, const MpeStatus& status) noexcept {
    MidiInputStatus s;
    s.present = 1;
    s.entry_low =
        static_cast<std::uint32_t>(entry.lower_members) | (static_cast<std::uint32_t>(entry.upper_members) << 8) |
        (static_cast<std::uint32_t>(entry.input) << 16) | (static_cast<std::uint32_t>(entry.lower_track) << 24);
    s.entry_high = entry.upper_track;
    return refreshed_status(s, status);
}

}  // namespace

// Stops at the first bad entry. A track may serve one zone only, so an entry naming the same track
// for both zones is refused as shared.
Status<InstrumentBuildError> check_midi_inputs(std::span<const MpeInputConfig> entries,
                                               const std::function<bool(std::uint8_t)>& qualifies) {
    std::array<bool, 16> configured{};
    std::array<bool, 256> serving{};
    for (const MpeInputConfig& entry : entries) {
        // Has to precede the lookup below, because the array has only 16 elements while the input
        // number can be larger.
        if (entry.input > 15) return std::unexpected(InstrumentBuildError::input_out_of_range(entry.input));
        if (configured[entry.input]) return std::unexpected(InstrumentBuildError::duplicate_input(entry.input));
        configured[entry.input] = true;
        if (!valid_mpe_member_counts(entry.lower_members, entry.upper_members)) {
            return std::unexpected(InstrumentBuildError::invalid_zones(entry.lower_members, entry.upper_members));
        }
        for (const std::uint8_t track : {entry.lower_track, entry.upper_track}) {
            if (!qualifies(track)) return std::unexpected(InstrumentBuildError::unsupported_track(entry.input, track));
            if (serving[track]) return std::unexpected(InstrumentBuildError::shared_track(track));
            serving[track] = true;
        }
    }
    return {};
}

Result<Engine, InstrumentBuildError> Engine::with_midi_inputs(Engine engine, std::vector<MpeInputConfig> entries) {
    const EngineTelemetry& telemetry = *engine.telemetry_;
    auto checked = check_midi_inputs(entries, [&](std::uint8_t track) {
        // Must come first, since the lookup below indexes a telemetry array of track_count
        // elements.
        if (track >= telemetry.track_count) return false;
        const TrackCapabilities caps = telemetry.track(track).capabilities;
        return caps.independent_notes && caps.global_expression;
    });
    ORRIN_TRY(checked);
    // Receivers are indexed by input number, so the table reaches up to the highest one. Inputs 0
    // and 5 need 6 places, 4 of which stay null.
    std::uint64_t places = 0;
    for (const MpeInputConfig& entry : entries)
        places = std::max<std::uint64_t>(places, std::uint64_t{entry.input} + 1);

    // At most 16 places and 16 receivers: these sums cannot overflow.
    const std::uint64_t n = entries.size();
    const std::uint64_t table = places != 0 ? 1 : 0;
    // For inputs 0 and 5 this gives 48 + 39312 + 288 = 39648 bytes and 2 + 4 = 6 allocations.
    const dsp::StorageSize total{8 * places + kReceiverBytes * n + kStatusBytes * places,
                                 2 * table + kReceiverAllocations * n};
    std::optional<dsp::SynthesisReservation> reservation;
    std::optional<dsp::SynthesisReservation> status_share;
    if (engine.budget_ && (total.bytes != 0 || total.allocations != 0)) {
        // A single reservation covers everything, so the request is granted or refused as a whole;
        // the status table's part is then split off to be held separately.
        ORRIN_ASSIGN_OR_RETURN_WITH(auto reserved, engine.budget_->reserve(total.bytes, total.allocations),
                                    InstrumentBuildError::resource);
        auto share = reserved.split(kStatusBytes * places, table);
        if (!share) {
            return std::unexpected(
                InstrumentBuildError::resource(dsp::SynthesisResourceError(dsp::StorageLayoutError::InvalidShape)));
        }
        reservation = std::move(reserved);
        status_share = std::move(*share);
    }

    std::vector<std::unique_ptr<MpeReceiver>> receivers(places);
    auto statuses = std::make_unique<SeqLocked<MidiInputStatus>[]>(places);
    for (const MpeInputConfig& entry : entries) {
        auto receiver = std::make_unique<MpeReceiver>(entry, kReceiverHistory);
        statuses[entry.input].store(input_status(entry, receiver->status()));
        receivers[entry.input] = std::move(receiver);
    }

    // The engine is changed only from here on, after validation, reservation and receiver creation
    // are done.
    engine.midi_inputs_ = std::move(receivers);
    engine.midi_reservation_ = std::move(reservation);
    // The status table is replaced without synchronisation, so no other owner may be reading the
    // telemetry yet.
    check(engine.telemetry_.use_count() == 1, "constructor telemetry has not been published");
    engine.telemetry_->midi_inputs = std::move(statuses);
    // Counts places, not receivers, so a reader has to test present for each, as
    // enable_track_replacement does.
    engine.telemetry_->midi_input_count = places;
    engine.midi_status_reservation_ = std::move(status_share);
    return engine;
}

}  // namespace orrin::synth
