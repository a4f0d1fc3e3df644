/*
 * Turns tick counts and source transport errors into text, with one wording for messages and
 * another for debug output. Only the unsupported fractional case reads the tick payload, which
 * both forms print through the free debug function.
 */
#include "orrin/synth/modular/compile/binding/transport_error.hpp"

#include <fmt/format.h>

namespace orrin::synth {

std::string debug(InternalPhaseTicks ticks, DebugRadix radix) {
    // Hexadecimal prints lowercase digits without a prefix, so 255 becomes InternalPhaseTicks(ff).
    return radix == DebugRadix::Hexadecimal ? fmt::format("InternalPhaseTicks({:x})", ticks.value)
                                            : fmt::format("InternalPhaseTicks({})", ticks.value);
}

std::string SourceTransportError::message() const {
    switch (kind_) {
        case Kind::Overflow: return "source transport tick arithmetic overflow";
        case Kind::InvalidEpochOrder: return "source transport epoch precedes an aligned input";
        case Kind::UnsupportedFractional:
            // The synth:: qualifier is needed because the member debug hides the free function
            // inside this class.
            return fmt::format("fractional source transport {} is unsupported by the whole-frame runtime",
                               synth::debug(ticks()));
        case Kind::FrameCapacityExceeded: return "source transport exceeds the whole-frame runtime capacity";
    }
    return {};
}

std::string SourceTransportError::debug() const {
    switch (kind_) {
        case Kind::Overflow: return "Overflow";
        case Kind::InvalidEpochOrder: return "InvalidEpochOrder";
        case Kind::UnsupportedFractional:
            return fmt::format("UnsupportedFractional {{ ticks: {} }}", synth::debug(ticks()));
        case Kind::FrameCapacityExceeded: return "FrameCapacityExceeded";
    }
    return {};
}

}  // namespace orrin::synth
