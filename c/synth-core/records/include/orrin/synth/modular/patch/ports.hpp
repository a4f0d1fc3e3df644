// The port vocabulary of node kinds: each kind has a fixed list of inputs and
// of outputs (NodeKind::inputs / NodeKind::outputs). A cable end addresses a
// port by its node and a one-byte index into one of the lists; documents never
// store port names.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace orrin::synth {

enum class PortSignal : std::uint8_t {
    Audio = 0,
    Hertz,
    HalfSteps,
    Cents,
    Decibels,
    Gate,
    Unipolar,
    Bipolar,
    Scalar,
    Milliseconds,
    PerSecond,
    DecibelsPerOctave,
    Q,
};

inline constexpr std::size_t kPortSignalCount = 13;

// The label the editor shows ("Hz", "0…1", "±1", ...; UTF-8).
std::string_view label(PortSignal signal) noexcept;

enum class PortFallbackKind : std::uint8_t {
    None = 0,           // reads 0; the node knows the input is unwired
    NoteFrequency = 1,  // the voice's note frequency with pitch bend
    NoteGate = 2,       // the voice's note gate
    One = 3,            // the constant 1
    Input = 4,          // what input `argument` of the same node reads
};

// What an unwired input reads; outputs carry None.
struct PortFallback {
    PortFallbackKind kind = PortFallbackKind::None;
    std::uint8_t argument = 0;  // the forwarded input, for Input only
    friend constexpr bool operator==(const PortFallback&, const PortFallback&) = default;
};

struct PortDescriptor {
    std::string_view name;         // lower-case snake_case, unique in its list
    std::string_view description;  // may be empty
    PortSignal signal = PortSignal::Scalar;
    PortFallback fallback;
};

// At most 256 entries per list (an index fits a byte), and every forwarding
// fallback names an earlier input.
bool port_lists_addressable(std::span<const PortDescriptor> inputs, std::span<const PortDescriptor> outputs) noexcept;

}  // namespace orrin::synth
