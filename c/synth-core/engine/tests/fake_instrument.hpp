// A scripted instrument for engine tests: it logs the note traffic it gets
// and renders nothing.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "orrin/synth/instrument/contract/instrument.hpp"
#include "orrin/synth/observation/probe.hpp"

namespace orrin::synth::testing {

// Equality compares every field, velocity exactly; a note-off is logged with velocity 0.
struct NoteLogEntry {
    bool on = false;
    std::uint8_t key = 0;
    float velocity = 0.0f;
    friend bool operator==(const NoteLogEntry&, const NoteLogEntry&) = default;
};

// Note-ons and note-offs share one log, so their order is kept, whereas the two all-off calls are
// only counted and leave no mark among the notes.
class FakeInstrument final : public Instrument {
public:
    std::vector<NoteLogEntry> notes;
    std::uint64_t all_notes_off_count = 0;
    std::uint64_t all_sound_off_count = 0;
    float own_latency = 0.0f;
    // Notes and resets do not change this; a test sets it. Both is_idle and active_voice_count
    // follow it, the latter giving 0 or 1.
    bool idle = true;
    // Probes answer with `probe_answer` (its activation counting the probes),
    // or refuse with `probe_refusal`.
    std::optional<ProbeError> probe_refusal;
    ProbeObservation probe_answer;
    ProbeRequest last_probe;

    float latency() const override { return own_latency; }
    void note_on(std::uint8_t key, float, float velocity) override { notes.push_back({true, key, velocity}); }
    void note_off(std::uint8_t key) override { notes.push_back({false, key, 0.0f}); }
    void all_notes_off() override { ++all_notes_off_count; }
    void all_sound_off() override { ++all_sound_off_count; }
    void apply_update(const InstrumentUpdate&) override {}
    // Leaves the buffers as they were instead of writing silence.
    void render(std::span<float>, std::span<float>) override {}
    bool is_idle() const override { return idle; }
    std::size_t active_voice_count() const override { return idle ? 0 : 1; }
    bool is_key_sounding(std::uint8_t) const override { return false; }
    void reset() override {}
    Status<ProbeError> probe_observation(const ProbeRequest& request, ProbeObservation& out) override {
        // The request is kept even when refused. A refusal leaves the output and the count
        // unchanged; otherwise the count rises before the copy, so a starting activation of 0 is
        // first answered as 1.
        last_probe = request;
        if (probe_refusal) return fail(*probe_refusal);
        ++probe_answer.activation;
        out = probe_answer;
        return {};
    }
};

}  // namespace orrin::synth::testing
