// The per-node resource plan of the reconstructed wavetable sources: each of a
// node's slots (at most 16) either holds nothing, an earlier failure or a
// pending rate binding, which is bound here with its geometry and its shared
// handle paid from two shares of the node's reservation.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <variant>
#include <vector>

#include "orrin/dsp/memory/resources.hpp"
#include "orrin/dsp/memory/shared.hpp"
#include "orrin/synth/wavetable/reconstruction/mixture/geometry.hpp"

namespace orrin::synth {

inline constexpr std::size_t kNodeResourceSlots = 16;

struct EmptyResourceSlot {};
using ResourceSlot = std::variant<EmptyResourceSlot, RateBinding, ReconstructionPreparationError>;

using MixtureGeometryHandle = dsp::SharedHandle<MixtureGeometry>;

struct PreparedResource {
    enum class State : std::uint8_t { Absent, Ready, Failed };
    State state = State::Absent;
    std::optional<MixtureGeometryHandle> geometry;                                       // when Ready
    ReconstructionPreparationError error = ReconstructionPreparationError::InvalidRate;  // when Failed
};

// One result per slot, in slot order. A count above 16 is a broken invariant
// (stops before any slot is read), as is a parent that cannot pay a binding's
// two shares ("consumed resource layout split"). A refused binding returns
// both shares to the budget and reads Failed with its code. An absent parent
// builds everything unbudgeted.
std::vector<PreparedResource> plan_node_resources(std::span<const ResourceSlot> slots, std::size_t count,
                                                  std::optional<dsp::SynthesisReservation>& parent);

// An exact-length copy of the first n prepared records.
std::vector<PreparedResource> prepared_resources(std::size_t n, std::span<const PreparedResource> source);

}  // namespace orrin::synth
