/*
 * Pins how instrument_voice_count turns an instrument kind, a stored count and a polyphony flag
 * into the number of voices. A stored zero selects the kind's default, and larger counts are
 * capped at 64.
 */
#include <gtest/gtest.h>

#include "orrin/synth/instrument/voice_count.hpp"

namespace orrin::synth {
namespace {

TEST(InstrumentVoiceCount, DefaultsCapsAndFixedCounts) {
    using K = InstrumentKind;
    struct Case {
        K kind;
        std::uint64_t stored;
        bool polyphonic;
        std::uint64_t expected;
    };
    // A modular instrument that is not polyphonic gets 1 voice even with 40 stored, while the
    // subtractive one keeps its 16 with the flag off. GuitarString stays at 1 whatever is stored
    // here.
    const Case cases[] = {
        {K::Modular, 0, true, 16},      {K::Modular, 0, false, 1},         {K::Modular, 40, false, 1},
        {K::Modular, 100, true, 64},    {K::Subtractive, 0, false, 16},    {K::Fm, 0, true, 16},
        {K::Pluck, 0, true, 16},        {K::Guitar, 0, true, 16},          {K::Sampler, 0, true, 16},
        {K::Additive, 0, true, 8},      {K::Additive, 3, true, 3},         {K::Piano, 0, true, 32},
        {K::Piano, 100, true, 64},      {K::Piano, 64, true, 64},          {K::GuitarString, 0, true, 1},
        {K::GuitarString, 12, true, 1}, {K::Subtractive, ~0ull, true, 64},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(instrument_voice_count(c.kind, c.stored, c.polyphonic), c.expected)
            << int(c.kind) << " " << c.stored << " " << c.polyphonic;
    }
}

}  // namespace
}  // namespace orrin::synth
