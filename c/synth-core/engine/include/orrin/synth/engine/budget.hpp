// Admission of one note start under the engine's work budget: the work of
// everything else that sounds plus the target track's model scaled by its
// voices after the start must stay within every present limit. Built on the
// stack on the render thread; nothing here allocates, locks or waits.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "orrin/synth/engine/work.hpp"

namespace orrin::synth {

// What admission reads of the engine's tracks: each track's per-voice work
// model and sounding voices, and the same of each of its old tails (replaced
// instruments still ringing). A null model is an unmodelled instrument.
class TrackWorkView {
public:
    virtual std::size_t track_count() const noexcept = 0;
    virtual const WorkCounts* track_model(std::size_t track) const noexcept = 0;
    virtual std::uint64_t track_active_voices(std::size_t track) const noexcept = 0;
    virtual std::size_t tail_count(std::size_t track) const noexcept = 0;
    virtual const WorkCounts* tail_model(std::size_t track, std::size_t tail) const noexcept = 0;
    virtual std::uint64_t tail_active_voices(std::size_t track, std::size_t tail) const noexcept = 0;

protected:
    ~TrackWorkView() = default;
};

// The refusal counters of a track's gate: every refused start, and those
// refused by the budget.
struct NoteRefusals {
    std::uint64_t refused = 0;
    std::uint64_t budget_refused = 0;
    friend bool operator==(const NoteRefusals&, const NoteRefusals&) = default;
};

class WorkAdmission {
public:
    // Absent (admitting everything) without a budget or for a track index out
    // of range. In a budgeted engine every track and old tail must carry a
    // model: one without is a construction fault that stops the process.
    static WorkAdmission build(const std::optional<WorkBudget>& budget, const TrackWorkView& tracks,
                               std::size_t track) noexcept;

    // Admits a start while the target instrument sounds `active_voices`
    // voices; a refusal raises both counters.
    bool admit(std::uint64_t active_voices, NoteRefusals& refusals) const noexcept;

    bool present() const noexcept { return budget_.has_value(); }
    const WorkCounts& others() const noexcept { return others_; }
    const WorkCounts& per_voice() const noexcept { return per_voice_; }

private:
    std::optional<WorkBudget> budget_;
    WorkCounts others_;
    WorkCounts per_voice_;
};

}  // namespace orrin::synth
