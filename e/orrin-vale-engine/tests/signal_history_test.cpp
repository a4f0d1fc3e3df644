/*
 * Checks that a signal history holds at most 256 records of one track with positions that do not
 * go back, and that a failed observation empties it.
 */
#include "orrin/service/signals/history.hpp"

#include <gtest/gtest.h>

namespace orrin::service {
namespace {

synth::ObservationRecord at(std::uint64_t position, std::uint8_t track = 0) {
    synth::ObservationRecord record{synth::ProbeObservation{}, {}, 1, track, position, 48000};
    return record;
}

TEST(SignalHistory, KeepsOneTargetWhilePositionsAdvance) {
    SignalHistory history;
    // The 257th record pushes out the oldest, at position 1, so the front is then 2.
    for (std::uint64_t p = 1; p <= 257; ++p) ASSERT_TRUE(record_observation(history, at(p)));
    ASSERT_EQ(history.records.size(), 256u);
    EXPECT_EQ(history.records.front().position, 2u);
    // Repeating the newest position is not a step back, so the history is kept.
    ASSERT_TRUE(record_observation(history, at(257)));
    EXPECT_EQ(history.records.size(), 256u);

    // A position going back, or another track, starts again.
    ASSERT_TRUE(record_observation(history, at(100)));
    EXPECT_EQ(history.records.size(), 1u);
    ASSERT_TRUE(record_observation(history, at(101, 1)));
    ASSERT_EQ(history.records.size(), 1u);
    EXPECT_EQ(history.records[0].track, 1u);

    // A record that carries an error is not stored; its error becomes the call's result.
    synth::ObservationRecord failed = at(102, 1);
    failed.content = ObservationError::of(ObservationError::Kind::SourceUnavailable);
    EXPECT_EQ(record_observation(history, failed).error(),
              ObservationError::of(ObservationError::Kind::SourceUnavailable));
    EXPECT_TRUE(history.records.empty());
}

}  // namespace
}  // namespace orrin::service
