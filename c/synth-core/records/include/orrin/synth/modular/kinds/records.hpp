// One record per node kind: its document form (tag, name, settings), its
// limits, its port lists and its parameter table, how its output lines up
// with its inputs, where its binary64 law applies and what it costs in work
// counts. Everything the layers know about a kind without running it is
// found here; adding a kind means adding its record, its runtime rows and
// the code that runs it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "orrin/synth/engine/work.hpp"
#include "orrin/synth/modular/node_catalog.hpp"
#include "orrin/synth/modular/parameter/parameter_catalog.hpp"
#include "orrin/synth/modular/patch/graph.hpp"
#include "orrin/synth/modular/patch/node_kind.hpp"
#include "orrin/synth/modular/patch/ports.hpp"

namespace orrin::synth::kinds {

using Ports = std::span<const PortDescriptor>;
using Parameters = std::span<const ParameterDescriptor>;

// The parameter table of a counted kind: `head` fixed rows, then `group` rows
// per counted member, whose identifiers are the families from `first_family`
// on. With `per_count`, the head depends on the count and `rows` holds one
// table per count, back to back.
struct CountedParameters {
    std::size_t head;
    std::size_t group;
    std::uint8_t first_family;
    Parameters rows;
    bool per_count;
};

// How a node's output lines up with its inputs when sources run late: a
// pass-through waits for every input, a first-input kind for its first
// input only, a source for none.
enum class NodeTiming : std::uint8_t { Source, PassThrough, FirstInput };

// Whether a node's binary64 parameter request takes effect: never, always
// (the value kinds), or when the kind's own selector picks binary64 (the
// oscillator mode, or the FM, filter or function numerics).
enum class WideLaw : std::uint8_t { Never, Always, OscillatorMode, FmNumerics, FilterNumerics, FunctionNumerics };

// The law marker class of a non-discrete parameter of the kind; none without
// a marker. `applied` is the class of a parameter that follows the node's
// binary64 law; `binary64_oscillator` tells an oscillator in binary64 mode.
using ParameterLaw = std::optional<std::uint8_t> (*)(ParameterCode code, std::uint8_t applied,
                                                     bool binary64_oscillator) noexcept;

// The prepared asset a node of the kind reads through its settings (a
// sample with its start before its end).
enum class NodeAsset : std::uint8_t { None, Sample, Spectrum, Wavetable };

// Two stored parameters whose values must keep their order (start before
// end): `first` < `second`, or <= without `strict`; with `only_while`, only
// while that parameter is not 0.
struct ParameterOrder {
    ParameterCode first;
    ParameterCode second;
    bool strict;
    std::optional<ParameterCode> only_while;
    std::string_view message;
};

// What one node of the kind adds to the work counters.
using NodeWork = void (*)(const NodeSpec& node, WorkCounts& counts) noexcept;

struct NodeKindRecord {
    NodeKindCode code;
    NodeKindLayout layout;
    // The refusal of a count outside 1..=layout.count_maximum (counted kinds).
    std::optional<node_catalog::KindError> count_error;
    Ports (*inputs)(const NodeKind& kind) noexcept;
    Ports (*outputs)(const NodeKind& kind) noexcept;
    // The table of a kind without counted members, by its catalog setting.
    Parameters (*parameters)(std::uint32_t setting) noexcept;
    std::optional<CountedParameters> counted;
    NodeTiming timing;
    WideLaw wide_law;
    ParameterLaw parameter_law;
    NodeWork work;
    NodeAsset asset = NodeAsset::None;
    std::optional<ParameterOrder> order = std::nullopt;
};

const NodeKindRecord& record(NodeKindCode code) noexcept;
// Every kind's tag, in code order.
std::span<const std::string_view> tags() noexcept;

}  // namespace orrin::synth::kinds
