/*
 * Checks whether one more voice may start under a work budget. Build gathers the work of the other
 * tracks and of old tails into one sum and keeps the target track's cost per voice apart; admit
 * then adds that cost times the voice count after the start and compares the total with the
 * limits. Refusals are counted in a record the caller passes in, so it can be followed over
 * several calls. The tests place limits at and just below hand-computed totals.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <limits>
#include <optional>
#include <vector>

#include "orrin/synth/engine/budget.hpp"
#include "orrin/testing/allocation_guard.hpp"

namespace {

using namespace orrin::synth;

// An empty model means the work per voice is unknown, which is accepted only while no budget is
// set.
struct Sounding {
    std::optional<WorkCounts> model;
    std::uint64_t voices = 0;
};

struct Track {
    Sounding instrument;
    std::vector<Sounding> tails;
};

// Model pointers lead into `tracks_`, which does not change after construction, so they stay valid
// as long as this object. A missing model is reported as null.
class FakeTracks final : public TrackWorkView {
public:
    FakeTracks(std::initializer_list<Track> tracks) : tracks_(tracks) {}

    std::size_t track_count() const noexcept override { return tracks_.size(); }
    const WorkCounts* track_model(std::size_t t) const noexcept override {
        return tracks_[t].instrument.model ? &*tracks_[t].instrument.model : nullptr;
    }
    std::uint64_t track_active_voices(std::size_t t) const noexcept override { return tracks_[t].instrument.voices; }
    std::size_t tail_count(std::size_t t) const noexcept override { return tracks_[t].tails.size(); }
    const WorkCounts* tail_model(std::size_t t, std::size_t k) const noexcept override {
        return tracks_[t].tails[k].model ? &*tracks_[t].tails[k].model : nullptr;
    }
    std::uint64_t tail_active_voices(std::size_t t, std::size_t k) const noexcept override {
        return tracks_[t].tails[k].voices;
    }

private:
    std::vector<Track> tracks_;
};

WorkCounts work(WorkDimension d, std::uint64_t n) {
    WorkCounts w;
    w[d] = n;
    return w;
}

WorkBudget limit(WorkDimension d, std::uint64_t n) {
    WorkBudget b;
    // Only this dimension is limited; work in the others does not cause a refusal.
    b[d] = n;
    return b;
}

constexpr auto kNodes = WorkDimension::NodeEvaluations;
constexpr auto kGrains = WorkDimension::GrainSteps;

TEST(WorkAdmission, WithoutBudgetEveryStartIsAdmitted) {
    // The track has no model, which would end the process if a budget were given.
    const FakeTracks tracks{{{std::nullopt, 60}, {}}};
    NoteRefusals refusals;
    const auto admission = WorkAdmission::build(std::nullopt, tracks, 0);
    EXPECT_FALSE(admission.present());
    EXPECT_TRUE(admission.admit(std::numeric_limits<std::uint64_t>::max(), refusals));
    EXPECT_EQ(refusals, NoteRefusals{});
    // A track index out of range has no record either.
    EXPECT_FALSE(WorkAdmission::build(limit(kNodes, 0), tracks, 1).present());
}

TEST(WorkAdmission, LimitReachedExactlyAdmitsAndOneLessRefuses) {
    // Another track sounds 3 voices of 10; the target has 2 voices of 7, so a
    // third voice proposes 30 + 21 = 51.
    const FakeTracks tracks{{{work(kNodes, 10), 3}, {}}, {{work(kNodes, 7), 2}, {}}};
    NoteRefusals refusals;
    // The argument is the number of voices sounding now; the check is made for one more.
    EXPECT_TRUE(WorkAdmission::build(limit(kNodes, 51), tracks, 1).admit(2, refusals));
    EXPECT_EQ(refusals, NoteRefusals{});
    const auto tight = WorkAdmission::build(limit(kNodes, 50), tracks, 1);
    EXPECT_FALSE(tight.admit(2, refusals));
    EXPECT_EQ(refusals, (NoteRefusals{1, 1}));
    // A refusal changes only the counters, so asking again gives the same answer and counts again.
    EXPECT_FALSE(tight.admit(2, refusals));
    EXPECT_EQ(refusals, (NoteRefusals{2, 2}));
}

TEST(WorkAdmission, SaturatedWorkIsRefusedByAnyPresentLimit) {
    const FakeTracks tracks{{{work(kGrains, std::uint64_t{1} << 63), 2}, {}}};
    NoteRefusals refusals;
    // Three times 2^63 does not fit in 64 bits, so the product stays at the maximum.
    EXPECT_EQ(WorkCounts(work(kGrains, std::uint64_t{1} << 63)).scaled(3)[kGrains],
              std::numeric_limits<std::uint64_t>::max());
    // Had the product wrapped, it would be 2^63 and pass under this limit.
    EXPECT_FALSE(WorkAdmission::build(limit(kGrains, std::numeric_limits<std::uint64_t>::max() - 1), tracks, 0)
                     .admit(2, refusals));
    EXPECT_EQ(refusals, (NoteRefusals{1, 1}));
    // A limit on another counter does not see it.
    EXPECT_TRUE(WorkAdmission::build(limit(kNodes, 0), tracks, 0).admit(2, refusals));
}

TEST(WorkAdmission, OldTailsCountForEveryTrackAndTheTargetScalesItsOwnModel) {
    const WorkCounts model = work(kNodes, 100) + work(kGrains, 1);
    const WorkCounts tail_model = work(kNodes, 10);
    const FakeTracks tracks{{{model, 4}, {{tail_model, 2}}}, {{work(kNodes, 1000), 1}, {}}};
    const WorkBudget budget = limit(kGrains, 64);

    const auto other = WorkAdmission::build(budget, tracks, 1);
    // Seen from track 1, track 0 adds 4 x 100 for its voices and 2 x 10 for its tail, 420 node
    // evaluations in all.
    EXPECT_EQ(other.others(), model.scaled(4) + tail_model.scaled(2));
    EXPECT_EQ(other.per_voice(), work(kNodes, 1000));

    // The target's own voices are not in `others`: its model is scaled by the
    // voice count after the start instead.
    const auto same = WorkAdmission::build(budget, tracks, 0);
    // The target's own tail stays in the sum, since its voices are not part of the count given to
    // admit.
    EXPECT_EQ(same.others(), tail_model.scaled(2) + work(kNodes, 1000));
    NoteRefusals refusals;
    EXPECT_TRUE(same.admit(4, refusals));  // 5 x 1 grain step
    // 20 for the tail, 1000 for the other track and 5 x 100 for the target make 1520, which is
    // just admitted.
    EXPECT_EQ(WorkAdmission::build(limit(kNodes, 1520), tracks, 0).admit(4, refusals), true);
    EXPECT_EQ(WorkAdmission::build(limit(kNodes, 1519), tracks, 0).admit(4, refusals), false);
}

TEST(WorkAdmission, BuildAndAdmitAllocateNothing) {
    const FakeTracks tracks{{{work(kNodes, 5), 4}, {{work(kNodes, 3), 2}}}, {{work(kNodes, 7), 1}, {}}};
    const std::optional<WorkBudget> budget = limit(kNodes, 40);
    NoteRefusals refusals;
    orrin::testing::AllocationGuard guard;
    // The other track comes to 5 x 4 + 3 x 2 = 26. One target voice makes 33, within the limit of
    // 40, and three make 47.
    const auto admission = WorkAdmission::build(budget, tracks, 1);
    EXPECT_TRUE(admission.admit(0, refusals));
    EXPECT_FALSE(admission.admit(2, refusals));
}

TEST(WorkAdmissionDeathTest, BudgetedEnginesNeedModelledTracksAndTails) {
    // The track without a model has no voices, yet it must be rejected both as the target and as
    // another track.
    const FakeTracks unmodelled{{{work(kNodes, 1), 0}, {}}, {{std::nullopt, 0}, {}}};
    EXPECT_DEATH(WorkAdmission::build(limit(kNodes, 1), unmodelled, 0), "budget requires modelled tracks");
    EXPECT_DEATH(WorkAdmission::build(limit(kNodes, 1), unmodelled, 1), "budget requires modelled tracks");
    const FakeTracks tail{{{work(kNodes, 1), 0}, {{std::nullopt, 1}}}};
    EXPECT_DEATH(WorkAdmission::build(limit(kNodes, 1), tail, 0), "budget requires modelled tails");
}

}  // namespace
