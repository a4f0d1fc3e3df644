/*
 * Pins the numeric tag, the message and the debug form of each SourceTransportError built here,
 * then its equality and its tick payload. A table drives the text checks, so a new kind of error
 * needs a row with all three values. The texts are compared whole, and a change of wording or
 * punctuation fails the test.
 */
#include <gtest/gtest.h>

#include "orrin/synth/modular/compile/binding/transport_error.hpp"

using orrin::synth::DebugRadix;
using orrin::synth::InternalPhaseTicks;
using orrin::synth::SourceTransportError;

TEST(SourceTransportErrorTest, TextsAndDebugForms) {
    struct Case {
        SourceTransportError error;
        std::uint32_t tag;
        const char* message;
        const char* debug;
    };
    // The fractional error appears with 5 and with both ends of the unsigned 32-bit range. The top
    // value must print as 4294967295, not as a negative number, and zero ticks still make a
    // fractional error.
    const Case cases[] = {
        {SourceTransportError::overflow(), 0, "source transport tick arithmetic overflow", "Overflow"},
        {SourceTransportError::invalid_epoch_order(), 1, "source transport epoch precedes an aligned input",
         "InvalidEpochOrder"},
        {SourceTransportError::unsupported_fractional({5}), 2,
         "fractional source transport InternalPhaseTicks(5) is unsupported by the whole-frame runtime",
         "UnsupportedFractional { ticks: InternalPhaseTicks(5) }"},
        {SourceTransportError::unsupported_fractional({0}), 2,
         "fractional source transport InternalPhaseTicks(0) is unsupported by the whole-frame runtime",
         "UnsupportedFractional { ticks: InternalPhaseTicks(0) }"},
        {SourceTransportError::unsupported_fractional({4294967295u}), 2,
         "fractional source transport InternalPhaseTicks(4294967295) is unsupported by the whole-frame runtime",
         "UnsupportedFractional { ticks: InternalPhaseTicks(4294967295) }"},
        {SourceTransportError::frame_capacity_exceeded(), 3,
         "source transport exceeds the whole-frame runtime capacity", "FrameCapacityExceeded"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(static_cast<std::uint32_t>(c.error.kind()), c.tag);
        EXPECT_EQ(c.error.message(), c.message);
        EXPECT_EQ(c.error.debug(), c.debug);
    }
    // The lengths are counted apart from the table, so editing a fixed text there and in the
    // library alike still fails here. The fractional message has no entry because its length
    // varies with the number.
    EXPECT_EQ(SourceTransportError::overflow().message().size(), 41u);
    EXPECT_EQ(SourceTransportError::invalid_epoch_order().message().size(), 48u);
    EXPECT_EQ(SourceTransportError::frame_capacity_exceeded().message().size(), 57u);
}

TEST(SourceTransportErrorTest, ValueSemantics) {
    EXPECT_EQ(SourceTransportError::unsupported_fractional({7}), SourceTransportError::unsupported_fractional({7}));
    // Equality covers the payload as well as the kind.
    EXPECT_NE(SourceTransportError::unsupported_fractional({7}), SourceTransportError::unsupported_fractional({8}));
    EXPECT_NE(SourceTransportError::overflow(), SourceTransportError::frame_capacity_exceeded());
    EXPECT_EQ(SourceTransportError::unsupported_fractional({9}).ticks(), InternalPhaseTicks{9});
    // The hexadecimal form uses lowercase digits without a 0x prefix.
    EXPECT_EQ(debug(InternalPhaseTicks{255}, DebugRadix::Hexadecimal), "InternalPhaseTicks(ff)");
}
