// What the render does with one command between sub-blocks, and how a note
// command reaches a track through the voice limit and the work budget.
#include "orrin/synth/engine/engine.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include "orrin/base/saturating.hpp"
#include "orrin/synth/engine/effects/stage.hpp"
#include "orrin/synth/engine/note_admission.hpp"
#include "orrin/synth/instrument/contract/velocity.hpp"
#include "orrin/synth/mpe/receiver/routing.hpp"

namespace orrin::synth {
namespace {

// Merges several lambdas into one visitor whose call operators overload each other, so a
// std::visit with an alternative that no lambda accepts does not compile.
template <class... F>
struct Overloaded : F... {
    using F::operator()...;
};

// The sum is taken in 64 bits and capped before the narrowing, so the counter sticks at its top
// instead of starting again: 4294967290 plus 10 gives 4294967295.
std::uint32_t saturating_count(std::uint32_t count, std::uint64_t more) noexcept {
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(std::uint64_t{count} + more, UINT32_MAX));
}

// What an empty old-tail slot adds to the work: nothing.
const WorkCounts kNoWork{};

}  // namespace

// Null means the bus runs no effects: for the master bus there is no stage or no master chain,
// otherwise the index is past the last track or the track has no insert chain. Callers have to
// test for it.
const EffectRuntime* Engine::effect_target(EffectBus bus) const noexcept {
    if (bus.is_master()) return effects_stage_ ? effects_stage_->master.get() : nullptr;
    return bus.track_index() < tracks_.size() ? tracks_[bus.track_index()].insert_chain.get() : nullptr;
}

// The const overload does the lookup. It is called on this non-const engine, so the cast only
// takes off the const that std::as_const put on.
EffectRuntime* Engine::effect_target(EffectBus bus) noexcept {
    return const_cast<EffectRuntime*>(std::as_const(*this).effect_target(bus));
}

std::size_t Engine::tail_count(std::size_t track) const noexcept { return tracks_[track].old_tails.size(); }

// Null says the track has no model, which WorkAdmission::build checks for once a budget is set.
// The pointer refers into the track, so it is good only while the track and its model stay in
// place.
const WorkCounts* Engine::track_model(std::size_t track) const noexcept {
    const auto& model = tracks_[track].work_model;
    return model ? &*model : nullptr;
}

std::uint64_t Engine::track_active_voices(std::size_t track) const noexcept {
    return tracks_[track].instrument->active_voice_count();
}

// An empty slot and a tail without a model give different answers: the first returns the empty
// model, because build() checks each tail model for null, and the second returns null.
const WorkCounts* Engine::tail_model(std::size_t track, std::size_t tail) const noexcept {
    const ReplacementMember* m = tracks_[track].old_tails[tail].member();
    if (m == nullptr) return &kNoWork;
    return m->work_model ? &*m->work_model : nullptr;
}

std::uint64_t Engine::tail_active_voices(std::size_t track, std::size_t tail) const noexcept {
    const ReplacementMember* m = tracks_[track].old_tails[tail].member();
    return m != nullptr ? m->instrument->active_voice_count() : 0;
}

// Live voices of each track plus those in its old tails, muted tracks included. The additions
// saturate, so a huge count cannot wrap to a small total that would slip under the voice limit.
std::uint64_t Engine::sounding_voices() const noexcept {
    std::uint64_t total = 0;
    for (const Track& t : tracks_) {
        total = saturating_add(total, saturating_add(t.instrument->active_voice_count(), t.old_tail_voice_count()));
    }
    return total;
}

// A non-null `event` wins; otherwise `plain` is dereferenced and must be set. The event has to
// hold a note start, because its id is read without a test. A missing or muted track, or an id
// still sounding in an old tail, returns false before the gate, so those cases leave the refusal
// counters as they were.
bool Engine::start_note(std::uint8_t track, const IdentifiedEvent* event, const note_command::NoteOn* plain) noexcept {
    const std::uint64_t total = sounding_voices();
    // For a track index out of range this yields an admission without a budget, and the test on
    // the next line returns before it is used.
    const WorkAdmission admission = WorkAdmission::build(work_limits_, *this, track);
    if (track >= tracks_.size() || tracks_[track].muted) return false;
    Track& t = tracks_[track];
    if (event != nullptr) {
        const NoteId id = identified_start(*event)->id;
        // The id may still be playing in an instrument that was moved to an old tail; the start is
        // refused then, so the live instrument does not begin a second note under the same id.
        for (const OldTailSlot& slot : t.old_tails) {
            const ReplacementMember* m = slot.member();
            if (m != nullptr && m->instrument->is_note_sounding(id)) return false;
        }
    }
    // Leaves out only this track's live voices; its old tails stay in. With 3 live voices and 2
    // tail voices here and 5 voices on other tracks, the total is 10 and `others` is 7. The min
    // keeps the unsigned subtraction from wrapping.
    const std::uint64_t others = total - std::min<std::uint64_t>(total, t.instrument->active_voice_count());
    NoteAdmission gate(*t.instrument, others, voice_limit_, &admission);
    bool delivered = true;
    if (event != nullptr) {
        delivered = gate.handle_note_event(*event);
    } else {
        gate.note_on(plain->pitch, plain->detune_cents, plain->velocity);
    }
    // Read after the note has gone through the gate, since the gate counts while it admits. The
    // totals are kept in the engine and copied to telemetry with relaxed stores, so a reader may
    // see one counter move before the other.
    const NoteRefusals refusals = gate.refusals();
    refused_notes_ = saturating_count(refused_notes_, refusals.refused);
    budget_refused_notes_ = saturating_count(budget_refused_notes_, refusals.budget_refused);
    telemetry_->refused_notes.store(refused_notes_, std::memory_order_relaxed);
    telemetry_->budget_refused_notes.store(budget_refused_notes_, std::memory_order_relaxed);
    return event != nullptr ? delivered : refusals.refused == 0;
}

// Note starts go through start_note and so meet the mute flag, the voice limit and the work
// budget. The other commands go straight to the track's instrument, even on a muted track, so a
// note off still gets through. A missing track returns false.
bool Engine::route_event(std::uint8_t track, const NoteCommand& command) noexcept {
    const bool exists = track < tracks_.size();
    return std::visit(Overloaded{
                          [&](const IdentifiedEvent& event) {
                              if (sounding_start(event) != nullptr) return start_note(track, &event, nullptr);
                              return exists && tracks_[track].instrument->handle_note_event(event);
                          },
                          [&](const note_command::NoteOn& on) { return start_note(track, nullptr, &on); },
                          [&](const note_command::NoteOff& off) {
                              if (!exists) return false;
                              tracks_[track].instrument->note_off(off.pitch);
                              return true;
                          },
                          [&](const note_command::SustainPedal& pedal) {
                              if (!exists) return false;
                              // The track keeps its own copy of the pedal state, so whatever lifts
                              // the pedal for the instrument has to clear it as well, as the two
                              // commands below do.
                              tracks_[track].sustain_down = pedal.down;
                              tracks_[track].instrument->sustain_pedal(pedal.down);
                              return true;
                          },
                          [&](const note_command::AllNotesOff&) {
                              if (!exists) return false;
                              tracks_[track].sustain_down = false;
                              tracks_[track].instrument->all_notes_off();
                              return true;
                          },
                          [&](const note_command::AllSoundOff&) {
                              if (!exists) return false;
                              Track& t = tracks_[track];
                              t.sustain_down = false;
                              t.instrument->all_sound_off();
                              // AllNotesOff leaves the old tails to ring out; this command has to
                              // reach their instruments too, or they would go on sounding.
                              for (const OldTailSlot& slot : t.old_tails) {
                                  if (const ReplacementMember* m = slot.member()) m->instrument->all_sound_off();
                              }
                              return true;
                          },
                      },
                      command);
}

// The track's copy changes only after the instrument has accepted the controls, so a refused value
// is not remembered as the current one.
bool Engine::set_performance_controls(std::uint8_t track, const Expression& controls) noexcept {
    if (track >= tracks_.size()) return false;
    if (!tracks_[track].instrument->set_performance_controls(controls)) return false;
    tracks_[track].performance_controls = controls;
    return true;
}

bool Engine::is_note_sounding(std::uint8_t track, NoteId id) const noexcept {
    return track < tracks_.size() && tracks_[track].instrument->is_note_sounding(id);
}

// The results are dropped, so a delivery to a missing track simply does nothing. Note starts are
// not among these actions: route_midi gets them as the result of mpe::route_events.
void Engine::deliver(const MpeDelivery& delivery) noexcept {
    const std::uint8_t track = delivery.track;
    std::visit(Overloaded{
                   [&](const MpeControls& c) { set_performance_controls(track, c.value); },
                   [&](const identified::Off& e) { route_event(track, IdentifiedEvent{e}); },
                   [&](const identified::NoteExpression& e) { route_event(track, IdentifiedEvent{e}); },
                   [&](const note_command::SustainPedal& c) { route_event(track, c); },
                   [&](const note_command::AllSoundOff& c) { route_event(track, c); },
               },
               delivery.action);
}

// A start takes two steps. The receiver first proposes it, then settle() is told whether
// start_note admitted it and can ask which ids still sound. A message without a start ends after
// its deliveries.
void Engine::route_midi(MpeReceiver& receiver, midi::ChannelMessage message) noexcept {
    const auto to_tracks = [this](const MpeDelivery& d) { deliver(d); };
    const std::optional<MpeStart> start = mpe::route_events(receiver, message, to_tracks);
    if (!start) return;
    const IdentifiedEvent on{identified::On{start->note}};
    const bool admitted = start_note(start->track, &on, nullptr);
    const auto sounding = [this](std::uint8_t track, NoteId id) { return is_note_sounding(track, id); };
    receiver.settle(*start, admitted, sounding, to_tracks);
}

Status<MusicalTimeError> Engine::set_musical_time(const MusicalTimeRecord& change) noexcept {
    // On failure the macro returns the error at once, so transport_ keeps its old value; a
    // successful change replaces it as a whole.
    ORRIN_ASSIGN_OR_RETURN(auto changed, transport_.apply_change(change.position, change.tempo, change.running));
    transport_ = changed;
    return {};
}

void Engine::refresh_midi_status(std::uint8_t input) noexcept {
    if (input >= midi_inputs_.size() || midi_inputs_[input] == nullptr) return;
    EngineTelemetry& telemetry = *telemetry_;
    if (input >= telemetry.midi_input_count) return;
    // Works on a copy: the published status is read, combined with the receiver's own and stored
    // back. An entry whose `present` is 0 is left untouched.
    MidiInputStatus status = telemetry.midi_input(input);
    if (status.present == 0) return;
    telemetry.midi_inputs[input].store(refreshed_status(status, midi_inputs_[input]->status()));
}

void Engine::apply_command(const EngineCommand& command) noexcept {
    std::visit(Overloaded{
                   [](const command::Nop&) {},
                   [&](const command::Midi& c) {
                       if (c.input >= midi_inputs_.size() || midi_inputs_[c.input] == nullptr) return;
                       // Events of other kinds route nothing, but the status below is refreshed
                       // for them as well.
                       if (const auto* message = std::get_if<midi::ChannelMessage>(&c.event)) {
                           route_midi(*midi_inputs_[c.input], *message);
                       }
                       refresh_midi_status(c.input);
                   },
                   [&](const command::ResetMpeInput& c) {
                       if (c.input >= midi_inputs_.size() || midi_inputs_[c.input] == nullptr) return;
                       midi_inputs_[c.input]->reset_input([this](const MpeDelivery& d) { deliver(d); });
                       refresh_midi_status(c.input);
                   },
                   [&](const command::Note& c) { route_event(c.track, c.command); },
                   [&](const command::Params& c) {
                       if (c.track >= tracks_.size()) return;
                       Track& t = tracks_[c.track];
                       if (const auto* modular = std::get_if<ModularUpdate>(&c.params)) {
                           const auto* expression = std::get_if<Expression>(modular);
                           // An instrument without global expression still gets the update below,
                           // but performance_controls keeps its last value.
                           if (expression != nullptr && t.instrument->supports_global_expression()) {
                               t.performance_controls = *expression;
                           }
                       }
                       t.instrument->apply_update(c.params);
                   },
                   [&](const command::TrackGain& c) {
                       // The finite test has to come before the clamp, because std::clamp hands a
                       // NaN back unchanged. An infinite gain is ignored too, while a finite 6.0
                       // becomes 4.0.
                       if (c.track >= tracks_.size() || !std::isfinite(c.gain)) return;
                       const float gain = std::clamp(c.gain, 0.0f, 4.0f);
                       Track& t = tracks_[c.track];
                       t.gain = gain;
                       t.gain_smoother.target = gain;
                       // Old tails follow the same target as the live instrument, so a gain change
                       // during a replacement moves both.
                       for (const OldTailSlot& slot : t.old_tails) {
                           if (const ReplacementMember* m = slot.member()) m->gain_smoother.target = gain;
                       }
                   },
                   [&](const command::MasterGain& c) {
                       if (!std::isfinite(c.gain)) return;
                       master_gain_setting_ = std::clamp(c.gain, 0.0f, 4.0f);
                       master_gain_.target = master_gain_setting_;
                   },
                   [&](const command::TrackMute& c) {
                       // Repeating the current state does nothing; without this test a second
                       // unmute would seek the sequencer again in the middle of playing.
                       if (c.track >= tracks_.size() || tracks_[c.track].muted == c.muted) return;
                       Track& t = tracks_[c.track];
                       t.muted = c.muted;
                       if (c.muted) {
                           // This gate is built without the voice limit and work admission that
                           // start_note passes, as it serves to release notes. The sequencer lets
                           // go of its own notes first, then all_notes_off ends whatever else the
                           // instrument holds.
                           NoteAdmission plain(*t.instrument);
                           t.sequencer.release_all(plain);
                           t.instrument->all_notes_off();
                           t.sustain_down = false;
                       } else {
                           // The clock may have moved on during the mute, so the sequencer is set
                           // to the current position before it plays again.
                           t.sequencer.seek(clock_.position);
                       }
                   },
                   [&](const command::Transport& c) { apply_transport(c.command); },
                   [&](const command::MusicalTime& c) { static_cast<void>(set_musical_time(c.change)); },
                   [&](const command::EffectParameter& c) {
                       if (EffectRuntime* target = effect_target(c.bus)) {
                           // A command has no way to report back, so an unknown node or parameter
                           // is dropped without a trace, like a bus that runs no effects.
                           static_cast<void>(target->set_parameter_target(c.key.node, c.key.parameter, c.value));
                       }
                   },
                   [&](const command::EffectReset& c) {
                       if (EffectRuntime* target = effect_target(c.bus)) target->reset();
                   },
               },
               command);
}

}  // namespace orrin::synth
