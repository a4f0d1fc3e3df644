// Refusal of a source transport that the whole-frame runtime cannot carry. A
// plain value: copied, compared, never owning memory.
#pragma once

#include <compare>
#include <cstdint>
#include <string>

namespace orrin::synth {

// Time in ticks of 1/32 frame.
struct InternalPhaseTicks {
    std::uint32_t value = 0;
    friend constexpr auto operator<=>(InternalPhaseTicks, InternalPhaseTicks) = default;
};

inline constexpr std::uint32_t kTicksPerFrame = 32;

enum class DebugRadix : std::uint8_t { Decimal, Hexadecimal };

// "InternalPhaseTicks(5)"; with Hexadecimal the count is lower-case hex digits.
std::string debug(InternalPhaseTicks ticks, DebugRadix radix = DebugRadix::Decimal);

class SourceTransportError {
public:
    enum class Kind : std::uint32_t {
        Overflow = 0,
        InvalidEpochOrder = 1,
        UnsupportedFractional = 2,
        FrameCapacityExceeded = 3,
    };

    static constexpr SourceTransportError overflow() noexcept { return {Kind::Overflow, 0}; }
    static constexpr SourceTransportError invalid_epoch_order() noexcept { return {Kind::InvalidEpochOrder, 0}; }
    static constexpr SourceTransportError unsupported_fractional(InternalPhaseTicks ticks) noexcept {
        return {Kind::UnsupportedFractional, ticks.value};
    }
    static constexpr SourceTransportError frame_capacity_exceeded() noexcept {
        return {Kind::FrameCapacityExceeded, 0};
    }

    constexpr Kind kind() const noexcept { return kind_; }
    // Meaningful for UnsupportedFractional only; zero otherwise.
    constexpr InternalPhaseTicks ticks() const noexcept { return {ticks_}; }

    std::string message() const;
    // The variant name, with its member for UnsupportedFractional:
    // `UnsupportedFractional { ticks: InternalPhaseTicks(5) }`.
    std::string debug() const;

    friend constexpr bool operator==(SourceTransportError, SourceTransportError) = default;

private:
    constexpr SourceTransportError(Kind kind, std::uint32_t ticks) noexcept : kind_(kind), ticks_(ticks) {}

    Kind kind_;
    std::uint32_t ticks_;
};

static_assert(sizeof(SourceTransportError) == 8);

}  // namespace orrin::synth
