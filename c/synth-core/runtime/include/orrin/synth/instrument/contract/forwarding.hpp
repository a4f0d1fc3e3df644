// An instrument that passes every operation to another one; wrappers derive
// from it and override only what they change.
#pragma once

#include "orrin/synth/instrument/contract/instrument.hpp"

namespace orrin::synth {

// Hands each call unchanged to one wrapped instrument and returns its answer, so a wrapper only
// needs code for what it alters. The wrapped object is borrowed: it must outlive this one and stay
// at the same address. Forwarding goes one way, so calls the wrapped instrument makes on itself do
// not reach a wrapper's overrides. A new virtual operation with a default body in Instrument must
// be forwarded here as well, or wrappers would answer with that default.
class ForwardingInstrument : public Instrument {
public:
    // Taking a reference rules out a null instrument, so no method checks for one. A derived class
    // that owns the instrument in a member must pass the object itself, because this base is built
    // before that member.
    explicit ForwardingInstrument(Instrument& inner) noexcept : inner_(&inner) {}

    // Returns a mutable reference even from a const wrapper, since only the pointer is const
    // there. Calls made through it bypass the wrapper's overrides.
    Instrument& forwarded() const noexcept { return *inner_; }

    std::optional<GlobalControlState> voice_settings() const override { return inner_->voice_settings(); }
    bool cold_twin_ready() override { return inner_->cold_twin_ready(); }
    Result<bool, SynthesisStorageError> preflight_cold_twin() override { return inner_->preflight_cold_twin(); }
    // Hands out the wrapped instrument's own staged renderer, so blocks rendered through it do not
    // pass through a wrapper's render. A wrapper that changes the sound has to override this too.
    StagedBlockRender* staged_render() override { return inner_->staged_render(); }
    Status<ProbeError> probe_observation_boxed(const ProbeRequest& r, ProbeObservation32& out) override {
        return inner_->probe_observation_boxed(r, out);
    }
    Status<ProbeError> probe_observation(const ProbeRequest& r, ProbeObservation& out) override {
        return inner_->probe_observation(r, out);
    }
    const ReplacementProfile* replacement_profile() const override { return inner_->replacement_profile(); }
    MappingContinuationStatus check_mapping_continuation(const PreparedMappingContinuation& c) override {
        return inner_->check_mapping_continuation(c);
    }
    // Check and apply both go to the same instrument, so an answer from the check concerns the
    // object that the apply would change.
    MappingContinuationStatus apply_mapping_continuation(const PreparedMappingContinuation& c) override {
        return inner_->apply_mapping_continuation(c);
    }
    bool supports_global_expression() const override { return inner_->supports_global_expression(); }
    bool set_performance_controls(const Expression& e) override { return inner_->set_performance_controls(e); }
    bool supports_independent_notes() const override { return inner_->supports_independent_notes(); }
    bool handle_note_event(const IdentifiedEvent& event) override { return inner_->handle_note_event(event); }
    bool is_note_sounding(NoteId id) const override { return inner_->is_note_sounding(id); }
    float latency() const override { return inner_->latency(); }
    void note_on(std::uint8_t key, float detune_cents, float velocity) override {
        inner_->note_on(key, detune_cents, velocity);
    }
    void note_off(std::uint8_t key) override { inner_->note_off(key); }
    void sustain_pedal(bool down) override { inner_->sustain_pedal(down); }
    bool handles_sustain() const override { return inner_->handles_sustain(); }
    bool mono_sounding() const override { return inner_->mono_sounding(); }
    void all_notes_off() override { inner_->all_notes_off(); }
    void all_sound_off() override { inner_->all_sound_off(); }
    void apply_update(const InstrumentUpdate& update) override { inner_->apply_update(update); }
    void render(std::span<float> left, std::span<float> right) override { inner_->render(left, right); }
    void set_transport(const TransportState& t) override { inner_->set_transport(t); }
    bool wants_offline_workers() const override { return inner_->wants_offline_workers(); }
    std::size_t attach_offline_workers(std::shared_ptr<OfflineVoiceExecutor> executor) override {
        // The executor is taken by value and moved on, so the wrapper keeps no share of it.
        return inner_->attach_offline_workers(std::move(executor));
    }
    OfflineWorkBuffer offline_work_buffer() override { return inner_->offline_work_buffer(); }
    // Separate from render: overriding one leaves the other going straight to the wrapped
    // instrument.
    void render_offline(std::span<float> left, std::span<float> right) override { inner_->render_offline(left, right); }
    bool is_idle() const override { return inner_->is_idle(); }
    std::size_t active_voice_count() const override { return inner_->active_voice_count(); }
    bool is_key_sounding(std::uint8_t key) const override { return inner_->is_key_sounding(key); }
    bool retriggers_same_key() const override { return inner_->retriggers_same_key(); }
    void reset() override { inner_->reset(); }

private:
    // Not owned and never null; nothing here deletes it or points it elsewhere after construction.
    Instrument* inner_;
};

}  // namespace orrin::synth
