/*
 * Pins the exact wording of effect graph errors and the mapping from numeric codes to handoff
 * errors. Graph errors are built through their factory functions and compared by message; handoff
 * codes are first turned into an error value and then into text.
 */
#include <gtest/gtest.h>

#include "orrin/synth/effect/error.hpp"

namespace orrin::synth {
namespace {

using Kind = EffectGraphError::Kind;

TEST(EffectGraphError, Texts) {
    // The limit error is filled with distinct numbers, yet the expected text below contains none
    // of them: the message names the kind of failure only.
    const dsp::SynthesisResourceError over(dsp::LimitExceeded{{10, 1}, {5, 0}, {8, 4}});
    const struct {
        EffectGraphError error;
        const char* text;
    } cases[] = {
        {EffectGraphError::invalid("graph contains a cycle"), "invalid effect graph: graph contains a cycle"},
        {EffectGraphError::storage_layout(dsp::StorageLayoutError::CapacityOverflow),
         "synthesis storage exceeds an addressable allocation layout"},
        // A budget's layout refusal reads as the layout error itself.
        {EffectGraphError::storage(dsp::StorageLayoutError::CapacityOverflow),
         "synthesis storage exceeds an addressable allocation layout"},
        {EffectGraphError::storage(over), "synthesis memory budget exceeded"},
        {EffectGraphError::of(Kind::LimitExceeded), "effect graph exceeds its document/node/connection/history limit"},
        {EffectGraphError::of(Kind::UnsupportedSchema), "unsupported effect graph schema"},
        {EffectGraphError::of(Kind::SampleRate), "effect graph sample rate must be finite8..=384kHz"},
        {EffectGraphError::of(Kind::UnequalStereoLengths), "effect block has unequal stereo lengths"},
    };
    // Comparing through message() means a changed word, space or punctuation mark in a text fails
    // here.
    for (const auto& c : cases) EXPECT_EQ(c.error.message(), c.text);
}

TEST(EffectsHandoffError, CodesAndTexts) {
    EXPECT_EQ(message(effects_handoff_error(0)), "prepared effects belong to a different audio session");
    EXPECT_EQ(message(effects_handoff_error(1)), "prepared effects were superseded before installation");
    EXPECT_EQ(message(effects_handoff_error(2)), "effect generation identities exhausted");
    EXPECT_EQ(message(effects_handoff_error(3)), "prepared effects have incompatible retained state");
    // Code 9 lies outside the codes 0 to 3 tested above. It still produces a valid error value,
    // ForeignSession, so a caller gets no separate "unknown code" result to handle.
    EXPECT_EQ(effects_handoff_error(9), EffectsHandoffError::ForeignSession);
}

}  // namespace
}  // namespace orrin::synth
