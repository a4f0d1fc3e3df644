// What a host control slot drives: a module parameter, a macro, a parameter of
// an output effect, or an instrument-wide global control. A plain value,
// compared by value and totally ordered (catalogs are kept sorted by it).
#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>
#include <span>

#include "orrin/base/error.hpp"
#include "orrin/synth/engine/command.hpp"
#include "orrin/synth/modular/patch/graph.hpp"

namespace orrin::synth_host {

using synth::EffectParameterKey;
using synth::ParameterKey;

enum class HostTargetKind : std::uint8_t {
    Parameter = 0,
    Macro = 1,
    OutputEffect = 2,
    Global = 3,
};

class HostTarget {
public:
    static HostTarget parameter(ParameterKey key) noexcept;
    static HostTarget macro(std::uint32_t id) noexcept;
    static HostTarget output_effect(EffectParameterKey key) noexcept;
    // Any byte; only the hot global controls may be bound (is_bindable).
    static HostTarget global(std::uint8_t id) noexcept;

    HostTargetKind kind() const noexcept { return kind_; }
    // Each stops the process on a target of another kind.
    ParameterKey parameter_key() const noexcept;
    std::uint32_t macro_id() const noexcept;
    EffectParameterKey effect_key() const noexcept;
    std::uint8_t global_id() const noexcept;

    // False only for a global target whose id is not a hot global control.
    bool is_bindable() const noexcept;

    // Same kind and payload; a parameter's index byte counts only for the
    // indexed families (parameter byte 171 and above).
    friend bool operator==(const HostTarget& a, const HostTarget& b) noexcept { return (a <=> b) == 0; }
    // Kind first (parameter < macro < output effect < global), then node or
    // macro id (unsigned), then parameter byte and, for the indexed
    // families, index byte; or the effect key; or the global id.
    friend std::weak_ordering operator<=>(const HostTarget& a, const HostTarget& b) noexcept;

private:
    HostTargetKind kind_ = HostTargetKind::Parameter;
    std::uint8_t global_id_ = 0;
    std::uint32_t id_ = 0;
    std::uint8_t parameter_ = 0;  // parameter byte, or the effect key
    std::uint8_t index_ = 0;      // meaningful for parameter bytes 171 and above
};

// The 19 global controls a slot may drive, in order: 0..=5 and 7..=19 (6,
// "Play mode", is cold).
std::span<const std::uint8_t> hot_global_ids() noexcept;
bool is_hot_global(std::uint8_t id) noexcept;
// A hot global's place in that order; stops the process for a cold one.
std::size_t hot_global_position(std::uint8_t id) noexcept;

enum class TargetError : std::uint8_t {
    ColdGlobal,  // "cold global controls cannot own automation identities"
};

std::string message(TargetError error);

// Refuses a global target that is not hot.
Status<TargetError> check_bindable(const HostTarget& target) noexcept;

}  // namespace orrin::synth_host
