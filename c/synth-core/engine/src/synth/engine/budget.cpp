/*
 * Decides whether one more voice on a track fits the engine's work budget. build() adds up the
 * work of every other track and of all old tails once; admit() then adds the target track's own
 * voices for each note and counts what it refuses.
 */
#include "orrin/synth/engine/budget.hpp"

#include "orrin/base/assert.hpp"

namespace orrin::synth {

WorkAdmission WorkAdmission::build(const std::optional<WorkBudget>& budget, const TrackWorkView& tracks,
                                   std::size_t track) noexcept {
    WorkAdmission admission;
    const std::size_t count = tracks.track_count();
    if (!budget || track >= count) return admission;
    const WorkCounts* target = tracks.track_model(track);
    check(target != nullptr, "budget requires modelled tracks");
    for (std::size_t i = 0; i < count; ++i) {
        if (i == track) continue;
        const WorkCounts* model = tracks.track_model(i);
        check(model != nullptr, "budget requires modelled tracks");
        admission.others_ += model->scaled(tracks.track_active_voices(i));
    }
    // The target's own old tails count here too; only its live instrument is left to admit(),
    // which is given the voice count per note.
    for (std::size_t i = 0; i < count; ++i) {
        for (std::size_t k = 0, tails = tracks.tail_count(i); k < tails; ++k) {
            const WorkCounts* model = tracks.tail_model(i, k);
            check(model != nullptr, "budget requires modelled tails");
            admission.others_ += model->scaled(tracks.tail_active_voices(i, k));
        }
    }
    admission.budget_ = budget;
    admission.per_voice_ = *target;
    return admission;
}

bool WorkAdmission::admit(std::uint64_t active_voices, NoteRefusals& refusals) const noexcept {
    if (!budget_) return true;
    // One voice more, saturating like every sum here.
    const std::uint64_t voices = active_voices + (active_voices != UINT64_MAX ? 1 : 0);
    // With 3 active voices the target is priced at 4; a false result from check() means the sum
    // fits.
    if (!budget_->check(others_ + per_voice_.scaled(voices))) return true;
    ++refusals.refused;
    ++refusals.budget_refused;
    return false;
}

}  // namespace orrin::synth
