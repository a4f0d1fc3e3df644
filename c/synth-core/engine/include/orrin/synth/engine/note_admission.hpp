// Note admission: the wrapper the render, the note routing and the
// replacement commit put around a track's instrument for one delivery. It
// admits a note start only under the engine's voice limit and work budget,
// and keeps the operations that only the track's own instrument may answer
// (staging, cold twins, mapping continuation) away from whoever holds it.
#pragma once

#include <cstdint>
#include <limits>

#include "orrin/synth/engine/budget.hpp"
#include "orrin/synth/instrument/contract/forwarding.hpp"

namespace orrin::synth {

// The start of an identified note event (On, OnChannel), when it is one.
const NoteStart* identified_start(const IdentifiedEvent& event) noexcept;
const NoteStart* identified_start(const IdentifiedEvent&& event) = delete;
// The same, only when it sounds a note: a start at velocity 0 is a release.
const NoteStart* sounding_start(const IdentifiedEvent& event) noexcept;
const NoteStart* sounding_start(const IdentifiedEvent&& event) = delete;

class NoteAdmission final : public ForwardingInstrument {
public:
    // A plain wrapper: no other voices, no limit and no work budget.
    explicit NoteAdmission(Instrument& inner, std::uint64_t voices_elsewhere = 0,
                           std::uint64_t voice_limit = std::numeric_limits<std::uint64_t>::max(),
                           const WorkAdmission* admission = nullptr) noexcept
        : ForwardingInstrument(inner),
          voices_elsewhere_(voices_elsewhere),
          voice_limit_(voice_limit),
          admission_(admission) {}

    bool cold_twin_ready() override { return false; }
    StagedBlockRender* staged_render() override { return nullptr; }
    Status<ProbeError> probe_observation_boxed(const ProbeRequest& request, ProbeObservation32& out) override {
        return Instrument::probe_observation_boxed(request, out);  // the unsupported answer
    }
    MappingContinuationStatus check_mapping_continuation(const PreparedMappingContinuation&) override {
        return MappingContinuationStatus::UnsupportedInstrument;
    }
    MappingContinuationStatus apply_mapping_continuation(const PreparedMappingContinuation&) override {
        return MappingContinuationStatus::UnsupportedInstrument;
    }
    void set_transport(const TransportState&) override {}
    OfflineWorkBuffer offline_work_buffer() override { return {}; }

    // Releases, mono retriggers and retriggers of a sounding key always pass;
    // other note-ons are dropped once the engine's voices reach the limit or
    // the work budget refuses them.
    void note_on(std::uint8_t key, float detune_cents, float velocity) override;
    // An identified start needs an instrument that takes identified notes
    // and does not sound the identity yet; then the same gate as a note-on.
    bool handle_note_event(const IdentifiedEvent& event) override;

    const NoteRefusals& refusals() const noexcept { return refusals_; }

private:
    std::uint64_t voices_elsewhere_;
    std::uint64_t voice_limit_;
    const WorkAdmission* admission_;
    NoteRefusals refusals_;

    // Counts the refusal itself.
    bool admits() noexcept;
};

}  // namespace orrin::synth
