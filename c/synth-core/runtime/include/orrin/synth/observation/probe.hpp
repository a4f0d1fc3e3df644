// The request and answer of a probe into a running instrument: the current
// values of up to eight signals of one voice (node outputs and parameters).
// Plain records that travel by byte copy through the observation rings.
#pragma once

#include <array>
#include <cstdint>
#include <type_traits>

#include "orrin/synth/modular/patch/graph.hpp"

namespace orrin::synth {

inline constexpr std::size_t kProbeRows = 8;

struct ProbeRow {
    enum class Kind : std::uint8_t { Empty = 0, NodeOutput = 1, Parameter = 2 };
    Kind kind = Kind::Empty;
    NodeId node;             // NodeOutput
    std::uint8_t port = 0;   // NodeOutput
    ParameterKey parameter;  // Parameter
    friend constexpr bool operator==(const ProbeRow&, const ProbeRow&) = default;
};

struct ProbeRequest {
    // 0 the voice that sounds, 1 the voice in `slot`, 2 the note `note`.
    enum class Voice : std::uint8_t { Sounding = 0, Slot = 1, Note = 2 };
    Voice voice = Voice::Sounding;
    std::uint8_t slot = 0;
    std::uint64_t note = 0;
    std::array<ProbeRow, kProbeRows> rows{};
    friend constexpr bool operator==(const ProbeRequest&, const ProbeRequest&) = default;
};

// One answered row: a node output fills `value`; a parameter fills its
// modulated value, its range and the stored base and effective values.
template <class T>
struct ProbeValueRow {
    ProbeRow::Kind kind = ProbeRow::Kind::Empty;
    T value = 0;
    T minimum = 0;
    T maximum = 0;
    T base = 0;
    T effective = 0;
    friend constexpr bool operator==(const ProbeValueRow&, const ProbeValueRow&) = default;
};

template <class T>
struct ProbeAnswer {
    bool identified = false;  // the note has an identifier
    std::uint64_t note = 0;
    bool releasing = false;
    bool note_changed = false;
    std::array<ProbeValueRow<T>, kProbeRows> rows{};
    std::uint64_t activation = 0;
    std::uint8_t quality = 0;
    std::uint8_t slot = 0;  // the observed voice's slot
    std::uint8_t key = 0;   // and the key it plays
    friend constexpr bool operator==(const ProbeAnswer&, const ProbeAnswer&) = default;
};

struct ProbeObservation32 : ProbeAnswer<float> {};
struct ProbeObservation : ProbeAnswer<double> {
    // The binary32 form the boxed probe gives: every value rounded once.
    ProbeObservation32 narrow() const noexcept;
};

static_assert(std::is_trivially_copyable_v<ProbeRequest> && std::is_trivially_copyable_v<ProbeObservation>,
              "probe records travel through rings by byte copy");

}  // namespace orrin::synth
