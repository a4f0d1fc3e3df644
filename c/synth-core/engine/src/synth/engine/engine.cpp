#include "orrin/synth/engine/engine.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include "orrin/base/assert.hpp"
#include "orrin/base/saturating.hpp"
#include "orrin/synth/instrument/contract/replacement_profile.hpp"
#include "orrin/synth/latency/alignment.hpp"
#include "orrin/synth/mpe/receiver/routing.hpp"

namespace orrin::synth {
namespace {

constexpr std::size_t kScratchFrames = 256;

float clamped_gain(float gain) noexcept { return std::clamp(std::isfinite(gain) ? gain : 1.0f, 0.0f, 4.0f); }

std::optional<WorkCounts> work_model(const Instrument& instrument) noexcept {
    const ReplacementProfile* profile = instrument.replacement_profile();
    if (profile == nullptr) return std::nullopt;
    return profile->work;
}

}  // namespace

float engine_rate(float rate) noexcept {
    if (!std::isfinite(rate)) return 48000.0f;
    return std::round(std::clamp(rate, 8000.0f, 384000.0f));
}

std::optional<WorkCounts> Track::old_tail_work() const noexcept {
    WorkCounts sum;
    for (const OldTailSlot& slot : old_tails) {
        if (!slot.instrument) continue;
        if (!slot.work_model) return std::nullopt;
        sum += slot.work_model->scaled(slot.instrument->active_voice_count());
    }
    return sum;
}

Engine::Engine(Engine&&) noexcept = default;
Engine& Engine::operator=(Engine&&) noexcept = default;
Engine::~Engine() = default;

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
        auto instrument = ts.instrument(budget, rate);
        if (!instrument) return std::unexpected(instrument.error());
        const float latency = (*instrument)->latency();
        Track track(std::move(*instrument), track_alignment_delay(latency, latency));
        if (ts.sequence) track.sequencer.load(*ts.sequence);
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
        auto delay = LatencyDelay::create(budget, latencies[t], telemetry->compensated_latency);
        if (!delay) return std::unexpected(InstrumentBuildError::resource(delay.error()));
        e.tracks_[t].latency = std::move(*delay);
    }

    e.voice_limit_ = spec.voice_limit == 0 ? 128 : std::clamp<std::uint64_t>(spec.voice_limit, 8, 1024);
    e.master_gain_setting_ = clamped_gain(spec.master_gain);

    const MusicalClockStart& start = spec.musical_clock;
    switch (start.kind) {
        case MusicalClockStart::Kind::Running:
            e.clock_.playing = true;
            break;
        case MusicalClockStart::Kind::Stopped:
            break;
        case MusicalClockStart::Kind::StoppedAt:
            e.clock_.position = start.position;
            break;
        case MusicalClockStart::Kind::Loop:
            if (start.range && start.range->end_frame > start.range->start_frame) e.clock_.loop = start.range;
            break;
    }

    telemetry->capabilities.reserve(e.tracks_.size());
    telemetry->work_models.reserve(e.tracks_.size());
    telemetry->generations = std::make_unique<std::atomic<std::uint64_t>[]>(e.tracks_.size());
    for (const Track& track : e.tracks_) {
        telemetry->capabilities.push_back(
            {track.instrument->supports_independent_notes(), track.instrument->supports_global_expression()});
        telemetry->work_models.push_back(track.work_model);
    }

    e.transport_ =
        TempoState{.elapsed_frames = 0, .anchor_position = 0.0, .tempo = 120.0, .sample_rate = rate, .running = true};
    if (spec.initial_tempo) {
        const MusicalTimeRecord& change = *spec.initial_tempo;
        if (auto changed = e.transport_.apply_change(change.position, change.tempo, change.running)) {
            e.transport_ = *changed;
        }
    }
    const double beat =
        static_cast<double>(e.transport_.elapsed_frames) * e.transport_.tempo / (60.0 * e.transport_.sample_rate) +
        e.transport_.anchor_position;
    telemetry->clock.store({beat, e.transport_.tempo, e.transport_.running, e.clock_.position, e.clock_.playing});

    e.master_gain_ = filter::parameter_ramp_coefficient(e.master_gain_setting_, kGainRampMs, rate);
    e.scratch_left_.assign(kScratchFrames, 0.0f);
    e.scratch_right_.assign(kScratchFrames, 0.0f);
    if (budget != nullptr) e.budget_ = *budget;
    e.telemetry_ = std::move(telemetry);
    e.construction_transport_ = e.transport_;
    e.construction_clock_ = e.clock_;
    return e;
}

Engine Engine::build_unlimited(EngineSpec spec, float sample_rate) {
    auto engine = build(std::move(spec), nullptr, sample_rate);
    check(engine.has_value(), "ordinary engine construction has no resource limit");
    return std::move(*engine);
}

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

void Engine::apply_transport(const TransportCommand& command) noexcept {
    synth::apply_transport(clock_, *this, command);
}

void Engine::install_sequences(SequenceUpdate& update) noexcept {
    SequenceUpdate::install(clock_, sequence_extent_, *this, update);
}

bool Engine::has_midi_input(std::size_t input) const noexcept {
    return input < midi_inputs_.size() && midi_inputs_[input] != nullptr;
}

namespace {

constexpr std::size_t kReceiverHistory = 2048;
constexpr std::uint64_t kReceiverBytes = 19656;
constexpr std::uint64_t kReceiverAllocations = 2;
constexpr std::uint64_t kStatusBytes = 48;

MidiInputStatus input_status(const MpeInputConfig& entry, const MpeStatus& status) noexcept {
    MidiInputStatus s;
    s.present = 1;
    s.status_words = {status.dropped_notes, status.unmatched_releases};
    s.lower_members = status.lower_members;
    s.upper_members = status.upper_members;
    s.member_bend_ranges =
        static_cast<std::uint16_t>(status.lower_member_bend_range | (status.upper_member_bend_range << 8));
    s.manager_bend_ranges =
        static_cast<std::uint16_t>(status.lower_manager_bend_range | (status.upper_manager_bend_range << 8));
    s.active_notes = status.active_notes;
    s.entry_low =
        static_cast<std::uint32_t>(entry.lower_members) | (static_cast<std::uint32_t>(entry.upper_members) << 8) |
        (static_cast<std::uint32_t>(entry.input) << 16) | (static_cast<std::uint32_t>(entry.lower_track) << 24);
    s.entry_high = entry.upper_track;
    s.flags = status.identifiers_exhausted ? 1 : 0;
    return s;
}

}  // namespace

Status<InstrumentBuildError> check_midi_inputs(std::span<const MpeInputConfig> entries,
                                               const std::function<bool(std::uint8_t)>& qualifies) {
    std::array<bool, 16> configured{};
    std::array<bool, 256> serving{};
    for (const MpeInputConfig& entry : entries) {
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
    const auto& caps = engine.telemetry_->capabilities;
    auto checked = check_midi_inputs(entries, [&](std::uint8_t track) {
        return track < caps.size() && caps[track].independent_notes && caps[track].global_expression;
    });
    if (!checked) return std::unexpected(checked.error());
    std::uint64_t places = 0;
    for (const MpeInputConfig& entry : entries) places = std::max<std::uint64_t>(places, std::uint64_t{entry.input} + 1);

    // At most 16 places and 16 receivers: these sums cannot overflow.
    const std::uint64_t n = entries.size();
    const std::uint64_t table = places != 0 ? 1 : 0;
    const dsp::StorageSize total{8 * places + kReceiverBytes * n + kStatusBytes * places,
                                 2 * table + kReceiverAllocations * n};
    std::optional<dsp::SynthesisReservation> reservation;
    std::optional<dsp::SynthesisReservation> status_share;
    if (engine.budget_ && (total.bytes != 0 || total.allocations != 0)) {
        auto reserved = engine.budget_->reserve(total.bytes, total.allocations);
        if (!reserved) return std::unexpected(InstrumentBuildError::resource(reserved.error()));
        auto share = reserved->split(kStatusBytes * places, table);
        if (!share) {
            return std::unexpected(
                InstrumentBuildError::resource(dsp::SynthesisResourceError(dsp::StorageLayoutError::InvalidShape)));
        }
        reservation = std::move(*reserved);
        status_share = std::move(*share);
    }

    std::vector<std::unique_ptr<MpeReceiver>> receivers(places);
    std::vector<MidiInputStatus> statuses(places);
    for (const MpeInputConfig& entry : entries) {
        auto receiver = std::make_unique<MpeReceiver>(entry, kReceiverHistory);
        statuses[entry.input] = input_status(entry, receiver->status());
        receivers[entry.input] = std::move(receiver);
    }

    engine.midi_inputs_ = std::move(receivers);
    engine.midi_reservation_ = std::move(reservation);
    check(engine.telemetry_.use_count() == 1, "constructor telemetry has not been published");
    engine.telemetry_->midi_inputs = std::move(statuses);
    engine.midi_status_reservation_ = std::move(status_share);
    return engine;
}

}  // namespace orrin::synth
