// The one interface through which the engine plays every sound source. The
// operations keep a fixed order (their slot numbers, noted on each one) so
// that wrappers and the engine can speak of them by number; most have a
// default here and an instrument overrides what it supports.
//
// Note, render, update, pedal and transport operations run on the real-time
// thread: implementations never allocate, lock or wait in them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>

#include "orrin/base/error.hpp"
#include "orrin/synth/instrument/contract/events.hpp"
#include "orrin/synth/instrument/contract/staged.hpp"
#include "orrin/synth/instrument/contract/transport.hpp"
#include "orrin/synth/instrument/update.hpp"
#include "orrin/synth/modular/global_controls/state.hpp"
#include "orrin/synth/modular/patch/storage_error.hpp"
#include "orrin/synth/observation/probe_error.hpp"

namespace orrin::synth {

// Records of the modular instrument, its probes and the engine's offline
// path that cross this interface; only their owners look inside.
struct ProbeRequest;
struct ProbeObservation;
struct ProbeObservation32;
struct ReplacementProfile;
struct PreparedMappingContinuation;
class OfflineVoiceExecutor;

// The answer of slots 7 and 8: 0..=4 a storage refusal, 5..=9 the other
// refusals of MappingContinuationError in their order, 10 accepted.
enum class MappingContinuationStatus : std::uint8_t {
    UnsupportedInstrument = 5,
    IncompatibleTopology = 6,
    WrongSource = 7,
    IncompatibleRuntime = 8,
    InvalidControls = 9,
    Accepted = 10,
};

// The staged output of one block (slot 3's view, operation 5).
struct StagedOutput {
    std::span<const float> left;
    std::span<const float> right;
    std::size_t frames = 0;
    bool idle_at_begin = false;
};

// Frame-by-frame rendering into staged storage, offered through slot 3 by an
// instrument that owns such storage.
class StagedBlockRender {
public:
    virtual ~StagedBlockRender() = default;
    // Starts a staged block of at most 256 frames.
    virtual void begin(const TransportState& transport, std::size_t frames) = 0;
    // One frame into staged storage, with its report and statistics.
    virtual StagedFrameReport render_frame() = 0;
    // Keeps the frame just rendered; each frame ends in finish or roll_back.
    virtual void finish() = 0;
    // Undoes the last rendered frame, as if it had never been rendered.
    virtual void roll_back() = 0;
    virtual StagedOutput staged_output() const = 0;
};

// Slot 27: the offline executor's buffer area; `workers` is the attached
// pool's thread count.
struct OfflineWorkBuffer {
    void* area = nullptr;
    bool present = false;
    std::size_t bytes = 0;
    std::size_t workers = 0;
};

class Instrument {
public:
    virtual ~Instrument() = default;

    /* 0 */ virtual std::optional<GlobalControlState> voice_settings() const { return std::nullopt; }
    // Slot 1 makes sure staged storage exists (a refusal stops the process).
    /* 1 */ virtual bool cold_twin_ready() { return false; }
    /* 2 */ virtual Result<bool, SynthesisStorageError> preflight_cold_twin() { return false; }
    /* 3 */ virtual StagedBlockRender* staged_render() { return nullptr; }
    // Slots 4 and 5 fill `out` on success.
    /* 4 */ virtual Status<ProbeError> probe_observation_boxed(const ProbeRequest& request, ProbeObservation32& out);
    /* 5 */ virtual Status<ProbeError> probe_observation(const ProbeRequest& request, ProbeObservation& out);
    /* 6 */ virtual const ReplacementProfile* replacement_profile() const { return nullptr; }
    /* 7 */ virtual MappingContinuationStatus check_mapping_continuation(const PreparedMappingContinuation&) {
        return MappingContinuationStatus::UnsupportedInstrument;
    }
    /* 8 */ virtual MappingContinuationStatus apply_mapping_continuation(const PreparedMappingContinuation&) {
        return MappingContinuationStatus::UnsupportedInstrument;
    }
    /* 9 */ virtual bool supports_global_expression() const { return false; }
    /* 10 */ virtual bool set_performance_controls(const Expression&) { return false; }
    /* 11 */ virtual bool supports_independent_notes() const { return false; }
    /* 12 */ virtual bool handle_note_event(const IdentifiedEvent&) { return false; }
    /* 13 */ virtual bool is_note_sounding(NoteId) const { return false; }
    /* 14 */ virtual float latency() const { return 0.0f; }
    /* 15 */ virtual void note_on(std::uint8_t key, float detune_cents, float velocity) = 0;
    /* 16 */ virtual void note_off(std::uint8_t key) = 0;
    /* 17 */ virtual void sustain_pedal(bool) {}
    /* 18 */ virtual bool handles_sustain() const { return false; }
    /* 19 */ virtual bool mono_sounding() const { return false; }
    /* 20 */ virtual void all_notes_off() = 0;
    /* 21 */ virtual void all_sound_off() = 0;
    /* 22 */ virtual void apply_update(const InstrumentUpdate& update) = 0;
    // Adds min(left.size(), right.size()) frames into both buffers.
    /* 23 */ virtual void render(std::span<float> left, std::span<float> right) = 0;
    /* 24 */ virtual void set_transport(const TransportState&) {}
    /* 25 */ virtual bool wants_offline_workers() const { return false; }
    // Answers the bytes of work buffers created; the default lets go of its share.
    /* 26 */ virtual std::size_t attach_offline_workers(std::shared_ptr<OfflineVoiceExecutor> executor);
    /* 27 */ virtual OfflineWorkBuffer offline_work_buffer() { return {}; }
    /* 28 */ virtual void render_offline(std::span<float> left, std::span<float> right) { render(left, right); }
    /* 29 */ virtual bool is_idle() const = 0;
    /* 30 */ virtual std::size_t active_voice_count() const = 0;
    /* 31 */ virtual bool is_key_sounding(std::uint8_t key) const = 0;
    /* 32 */ virtual bool retriggers_same_key() const { return true; }
    /* 33 */ virtual void reset() = 0;
};

// Non-finite values become 0; the bend is clamped to -120..=120 semitones,
// the other three to 0..=1.
Expression sanitize_expression(const Expression& e) noexcept;

// round(clamp(v, 0, 1) × 127), halves away from zero, a non-finite velocity
// counting as 0. A byte of 0 is a release, not a silent note.
std::uint8_t velocity_byte(float velocity) noexcept;

// The kind number of an update (0 modular, 1 subtractive, ... 8 guitar string).
inline std::uint8_t update_kind(const InstrumentUpdate& update) noexcept {
    return static_cast<std::uint8_t>(update.index());
}

}  // namespace orrin::synth
