// The storage of an effect-control layout (buses with their controls and
// parameter entries, plus the control bindings), measured and reserved from
// the synthesis budget before the shared effect-control storage is built.
#pragma once

#include <cstddef>
#include <expected>
#include <optional>
#include <span>
#include <vector>

#include "orrin/dsp/memory/resources.hpp"
#include "orrin/synth/modular/patch/storage_error.hpp"

namespace orrin::synth::resource_usage {

// Bytes charged per element, and the shared storage's header.
inline constexpr std::uint64_t kBusBytes = 40;
inline constexpr std::uint64_t kControlBytes = 64;
inline constexpr std::uint64_t kEntryBytes = 16;
inline constexpr std::uint64_t kBindingBytes = 24;
inline constexpr dsp::StorageSize kHeader{96, 1};

// One bus: the parameter-entry count of each of its controls.
using BusShape = std::vector<std::size_t>;

struct NestedPlanStorage {
    dsp::StorageSize parts;  // without the header
    std::optional<dsp::SynthesisReservation> header;
    std::optional<dsp::SynthesisReservation> parts_share;
};

// One allocation per non-empty list. With a budget, reserves the parts plus
// the header and splits the header's share off.
std::expected<NestedPlanStorage, SynthesisStorageError> measure_nested_plan(
    std::span<const BusShape> buses, std::size_t bindings, const std::optional<dsp::SynthesisBudget>& budget);

}  // namespace orrin::synth::resource_usage
