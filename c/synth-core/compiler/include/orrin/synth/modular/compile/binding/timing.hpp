// Source transport timing: how late each signal slot arrives (its epoch, in
// ticks of 1/32 frame) when reconstructed or sync-filtered sources deliver
// late, and the whole-frame delays that align every combining node's inputs.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "orrin/base/error.hpp"
#include "orrin/synth/modular/compile/binding/transport_error.hpp"
#include "orrin/synth/modular/compile/plan/plan.hpp"

namespace orrin::synth::compile {

inline constexpr std::uint32_t kMaxTransportTicks = 2'097'151;

struct InputTransport {
    std::vector<std::uint16_t> delays;    // per term, in frames (0: read directly)
    std::vector<std::uint64_t> offsets;   // per term: the line offset read when delayed, else 0
    std::uint16_t unconnected_delay = 0;  // an unwired note-gate input, in frames
    friend bool operator==(const InputTransport&, const InputTransport&) = default;
};

struct LineSlot {
    std::uint32_t slot = 0;  // the node's output index
    std::uint64_t offset = 0;
    friend bool operator==(const LineSlot&, const LineSlot&) = default;
};

struct NodeTransport {
    std::vector<InputTransport> inputs;
    std::vector<LineSlot> lines;  // the node's slots that feed a delay line
    friend bool operator==(const NodeTransport&, const NodeTransport&) = default;
};

struct SourceTransportPlan {
    std::vector<InternalPhaseTicks> epochs;  // one per signal slot
    std::vector<NodeTransport> nodes;
    std::uint64_t line_frames = 1;
    std::uint64_t line_count = 0;
    std::uint64_t zero_line_offset = 0;  // the shared silent line, when line_count counts it
    std::uint64_t storage_frames = 0;
    std::uint64_t tap_count = 1;
    std::uint32_t latency_frames = 0;
    std::uint64_t transport_work = 0;
    friend bool operator==(const SourceTransportPlan&, const SourceTransportPlan&) = default;
};

// None when no node is late (every law `legacy_point`, no sync filter).
Result<std::optional<SourceTransportPlan>, PatchError> plan_source_transport(const NodePlan& plan);

}  // namespace orrin::synth::compile
