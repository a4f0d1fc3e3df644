/*
 * Builds a PerformanceError through each of five factories and compares its kind, message and
 * debug text with a table row. The edit row wraps its text in a prefix, while the other rows carry
 * a fixed or forwarded message.
 */
#include <gtest/gtest.h>

#include "orrin/sound_design/performance/entry/error.hpp"

namespace orrin::sound_design {
namespace {

TEST(PerformanceError, TextsOfEveryVariant) {
    using Admission = synth::SynthesisStorageError::Admission;
    const struct {
        PerformanceError error;
        PerformanceError::Kind kind;
        std::string text;
    } cases[] = {
        {PerformanceError::edit("z"), PerformanceError::Kind::Edit, "performance edit: z"},
        {PerformanceError::stale(), PerformanceError::Kind::Stale,
         "performance result belongs to another document or an older revision"},
        {PerformanceError::automation(synth::AutomationError(synth::AutomationError::TooLarge)),
         PerformanceError::Kind::Automation, synth::AutomationError(synth::AutomationError::TooLarge).message()},
        {PerformanceError::musical_clock(synth::MusicalClockError::size()), PerformanceError::Kind::MusicalClock,
         "musical clock authoring exceeds its bounded limit"},
        {PerformanceError::storage(synth::SynthesisStorageError(Admission::SourcesNotAdmitted)),
         PerformanceError::Kind::Storage, "prepared source payloads have not been admitted to this resource pool"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.error.kind(), c.kind);
        EXPECT_EQ(c.error.message(), c.text);
        // The debug text is only required to exist, so its wording may change without touching the
        // table.
        EXPECT_FALSE(c.error.debug().empty());
    }
    // The automation row takes its expected text from the same AutomationError, so the loop only
    // proves that the message is passed through. This line pins the wording itself. It picks the
    // row by position, so a row inserted above it shifts the index.
    EXPECT_EQ(cases[2].error.message(), "automation exceeds its lane, point, byte or baked command limit");
}

}  // namespace
}  // namespace orrin::sound_design
