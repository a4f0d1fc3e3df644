/*
 * Checks the text made from a render failure and the rule for when a failure is shown. Failures
 * arrive through a ring, while a separate status word says which sequence number is current, if
 * any. The caller keeps the held failure between calls, so the order of pushes, status changes and
 * calls in the second test matters.
 */
#include "orrin/service/playback/engine/diagnostics.hpp"

#include <gtest/gtest.h>

#include "orrin/synth/output/feed.hpp"

namespace orrin::service {
namespace {

synth::SourceDiagnostic failure(std::uint64_t sequence) {
    return {synth::SourceFailure{2, 3, 7, synth::StagedReport{0, synth::StagedReport::kNonFinite, {}}}, 500, sequence,
            1000, 512};
}

TEST(SourceDiagnostics, TextNamesTheSourceFrameAndTheFailure) {
    // The reported frame is the block's start plus the frames finished before the failure: 1000 +
    // 500 = 1500.
    EXPECT_EQ(diagnostic_text(failure(1)),
              "Sound rendering stopped at source frame 1500 after 500/512 frames: track 2 generation 3 at host offset "
              "7: non-finite staged frame");
    synth::SourceDiagnostic late = failure(1);
    // Adding 500 to this start would wrap round to a small number. The text must stop at the
    // largest 64-bit value instead.
    late.start_frame = ~std::uint64_t{0} - 10;
    // Sixty characters are the 40 of the fixed opening and the 20 digits of that value.
    EXPECT_EQ(diagnostic_text(late).substr(0, 60), "Sound rendering stopped at source frame 18446744073709551615");
}

TEST(SourceDiagnostics, OnlyTheFailureTheRenderCallsCurrentIsShown) {
    synth::SourceDiagnosticShared ring(8);
    std::optional<synth::SourceDiagnostic> held;
    EXPECT_FALSE(take_current_diagnostic(held, ring));

    // The first failure is number 1 and is shown.
    ASSERT_TRUE(ring.ring.push_one(failure(1)));
    ring.status.store(synth::current_word(1));
    EXPECT_EQ(take_current_diagnostic(held, ring), failure(1));
    // A later complete block settles it.
    ring.status.store(synth::settled_word(1));
    EXPECT_FALSE(take_current_diagnostic(held, ring));

    // The newest popped one is held; a word still naming an older one shows nothing.
    ASSERT_TRUE(ring.ring.push_one(failure(3)));
    ASSERT_TRUE(ring.ring.push_one(failure(2)));
    ring.status.store(synth::current_word(2));
    EXPECT_FALSE(take_current_diagnostic(held, ring));
    ring.status.store(synth::current_word(3));
    EXPECT_EQ(take_current_diagnostic(held, ring), failure(3));
    // Failure 3 was shown a moment ago, but a word that does not name it hides it again.
    ring.status.store(-1);
    EXPECT_FALSE(take_current_diagnostic(held, ring));
}

}  // namespace
}  // namespace orrin::service
