/*
 * Works out how late each output signal is, in ticks, and plans the delay lines that bring signals
 * meeting at a node back into step. Epochs are first iterated to a fixed point over the node
 * graph. Each contributing term that arrives earlier than the latest one then gets a delay, read
 * from a line shared by all readers of that source slot. Line length depends on the largest delay,
 * so offsets are held as line indices until all delays are known. Plans with no phase source law
 * and no sync filter get an empty result.
 */
#include "orrin/synth/modular/compile/binding/timing.hpp"

#include <algorithm>
#include <bit>
#include <map>

#include "orrin/synth/modular/kinds/records.hpp"

namespace orrin::synth::compile {
namespace {

using C = NodeKindCode;
using kinds::NodeTiming;

NodeTiming timing_of(const PlannedNode& node) noexcept { return kinds::record(node.kind.code()).timing; }

// Counts a leading run of inputs, so callers loop from zero up to it. Inputs beyond it neither
// affect the node's epoch nor receive delays.
std::size_t contributing_inputs(const PlannedNode& node) noexcept {
    switch (timing_of(node)) {
        case NodeTiming::PassThrough: return node.inputs.size();
        case NodeTiming::FirstInput: return std::min<std::size_t>(1, node.inputs.size());
        case NodeTiming::Source: return 0;
    }
    return 0;
}

// Lateness a node adds by itself to one output. A phase source law takes precedence over the sync
// filter and applies to every output, while the filter delays only the leading outputs of the two
// oscillator kinds.
std::uint32_t intrinsic(const PlannedNode& node, std::uint32_t output) noexcept {
    switch (node.phase_source_law) {
        case PhaseSourceLaw::Moment20: return 57 * kTicksPerFrame;
        case PhaseSourceLaw::Reconstructed20: return 56 * kTicksPerFrame;
        case PhaseSourceLaw::LegacyPoint: break;
    }
    if (!node.sync_filter) return 0;
    if (node.kind.code() == C::SyncOscillator) return output < 1 ? kTicksPerFrame : 0;
    if (node.kind.code() == C::MultiWaveOscillator) return output < 4 ? kTicksPerFrame : 0;
    return 0;
}

std::unexpected<PatchError> refuse(SourceTransportError error) {
    return std::unexpected(PatchError::source_transport(error));
}

// Latest epoch among the contributing terms, or zero when there are none.
std::uint32_t input_epoch(const PlannedNode& node, const std::vector<std::uint32_t>& epochs) noexcept {
    std::uint32_t latest = 0;
    for (std::size_t i = 0; i < contributing_inputs(node); ++i) {
        for (const SignalTerm& term : node.inputs[i].terms) latest = std::max(latest, epochs[term.source_slot]);
    }
    return latest;
}

// A tick count the whole-frame runtime can carry: whole frames, within capacity.
Status<PatchError> check_whole(std::uint32_t ticks) {
    // Fractions are tested first, so a count that is both fractional and too large reports the
    // fraction.
    if (ticks % kTicksPerFrame != 0) {
        return refuse(SourceTransportError::unsupported_fractional(InternalPhaseTicks{ticks}));
    }
    if (ticks > kMaxTransportTicks) return refuse(SourceTransportError::frame_capacity_exceeded());
    return {};
}

}  // namespace

Result<std::optional<SourceTransportPlan>, PatchError> plan_source_transport(const NodePlan& plan) {
    const auto& nodes = plan.nodes;
    if (std::none_of(nodes.begin(), nodes.end(), [](const PlannedNode& n) {
            return n.phase_source_law != PhaseSourceLaw::LegacyPoint || n.sync_filter;
        })) {
        return std::optional<SourceTransportPlan>();
    }
    std::vector<std::uint32_t> intrinsics;
    intrinsics.reserve(plan.slot_count);
    for (const PlannedNode& node : nodes) {
        // Values are pushed in plan order but read back by output_base, so nodes must occupy
        // consecutive slots in that same order.
        for (std::uint32_t p = 0; p < node.output_count; ++p) intrinsics.push_back(intrinsic(node, p));
    }
    if (intrinsics.size() != plan.slot_count) {
        return std::unexpected(PatchError::invalid("source transport intrinsic count must match declared signals"));
    }

    std::vector<std::uint32_t> epochs(plan.slot_count, 0);
    // Updates happen in place, so a chain laid out in plan order settles in one sweep and the next
    // confirms it. A three-node chain in reverse order needs three sweeps plus a fourth to
    // confirm, which is the limit of nodes.size() + 1. A loop that adds ticks on each trip never
    // settles and is refused.
    for (std::size_t passes = 0;; ++passes) {
        const bool last = passes == nodes.size();
        bool changed = false;
        for (const PlannedNode& node : nodes) {
            const std::uint32_t base = input_epoch(node, epochs);
            for (std::uint32_t p = 0; p < node.output_count; ++p) {
                std::uint32_t epoch = 0;
                if (__builtin_add_overflow(base, intrinsics[node.output_base + p], &epoch)) {
                    return refuse(SourceTransportError::overflow());
                }
                changed |= epochs[node.output_base + p] != epoch;
                epochs[node.output_base + p] = epoch;
            }
        }
        if (!changed) break;
        if (last) return std::unexpected(PatchError::invalid("source transport epochs do not converge"));
    }
    for (std::uint32_t epoch : epochs) {
        if (epoch != 0) ORRIN_TRY(check_whole(epoch));
    }

    SourceTransportPlan out;
    out.nodes.resize(nodes.size());
    // Lines are numbered in the order in which slots first need a delay.
    std::map<std::uint64_t, std::uint64_t> line_of_slot;  // source slot -> line index
    std::uint32_t largest = 0;
    bool zero_line = false;
    for (std::size_t n = 0; n < nodes.size(); ++n) {
        const PlannedNode& node = nodes[n];
        NodeTransport& transport = out.nodes[n];
        transport.inputs.resize(node.inputs.size());
        for (std::size_t i = 0; i < node.inputs.size(); ++i) {
            // Sized for every input, so sources and non-contributing inputs keep explicit zero
            // delays.
            transport.inputs[i].delays.assign(node.inputs[i].terms.size(), 0);
            transport.inputs[i].offsets.assign(node.inputs[i].terms.size(), 0);
        }
        if (timing_of(node) == NodeTiming::Source) continue;
        const std::uint32_t aligned = input_epoch(node, epochs);
        for (std::size_t i = 0; i < contributing_inputs(node); ++i) {
            const PlannedInput& input = node.inputs[i];
            InputTransport& delays = transport.inputs[i];
            for (std::size_t t = 0; t < input.terms.size(); ++t) {
                const std::uint64_t slot = input.terms[t].source_slot;
                const std::uint32_t e = epochs[slot];
                // Guards the unsigned subtraction below from wrapping.
                if (aligned < e) return refuse(SourceTransportError::invalid_epoch_order());
                if (aligned == e) continue;
                // With terms at 0 and 57 frames, the first is delayed by 57 and the second needs
                // no line.
                const std::uint32_t d = aligned - e;
                ORRIN_TRY(check_whole(d));
                // The cast relies on the cap in check_whole, so the frame capacity must fit in 16
                // bits.
                delays.delays[t] = static_cast<std::uint16_t>(d / kTicksPerFrame);
                // Stores a line index for now, scaled to a frame offset later. A slot already in
                // the map keeps its first index, so several taps can share a line.
                delays.offsets[t] = line_of_slot.try_emplace(slot, line_of_slot.size()).first->second;
                ++out.tap_count;
                largest = std::max(largest, d / kTicksPerFrame);
            }
            // An unconnected input falling back to the note gate has no source slot, yet must be
            // held back as far as its neighbours. All such inputs share one extra line.
            if (input.terms.empty() && input.fallback.kind == PortFallbackKind::NoteGate) {
                ORRIN_TRY(check_whole(aligned));
                delays.unconnected_delay = static_cast<std::uint16_t>(aligned / kTicksPerFrame);
                if (delays.unconnected_delay != 0) {
                    ++out.tap_count;
                    zero_line = true;
                    largest = std::max<std::uint32_t>(largest, delays.unconnected_delay);
                }
            }
        }
    }

    // The power of two strictly above the largest delay: 57 gives 64, and 64 gives 128. With no
    // delays the length is 1.
    out.line_frames = largest == 0 ? 1 : std::bit_ceil(std::uint64_t{largest} + 1);
    const std::uint64_t lines = line_of_slot.size();
    std::uint64_t product = 0;
    // The product is also where the shared note gate line starts, directly after the per-slot
    // lines.
    if (__builtin_mul_overflow(lines, out.line_frames, &product)) {
        return refuse(SourceTransportError::frame_capacity_exceeded());
    }
    for (std::size_t n = 0; n < nodes.size(); ++n) {
        const PlannedNode& node = nodes[n];
        for (std::uint32_t p = 0; p < node.output_count; ++p) {
            if (auto it = line_of_slot.find(std::uint64_t{node.output_base} + p); it != line_of_slot.end()) {
                // Tells the source node which of its outputs to record and where the line begins.
                out.nodes[n].lines.push_back(LineSlot{p, it->second * out.line_frames});
            }
        }
        for (InputTransport& input : out.nodes[n].inputs) {
            for (std::size_t t = 0; t < input.delays.size(); ++t) {
                // Only delayed terms hold a line index. The product checked above bounds this
                // multiplication, since each index is below the line count.
                if (input.delays[t] != 0) input.offsets[t] *= out.line_frames;
            }
        }
    }

    // Latency is read from the output node's first slot, so that node must have at least one
    // output.
    const std::uint32_t latency = epochs[nodes[plan.output].output_base];
    ORRIN_TRY(check_whole(latency));
    out.latency_frames = latency / kTicksPerFrame;
    out.line_count = lines + (zero_line ? 1 : 0);
    out.zero_line_offset = zero_line ? product : 0;
    // Two slot lines of 64 frames plus the note gate line give an offset of 128 and 192 frames of
    // storage. The check is repeated because the extra line may overflow where the first product
    // did not.
    if (__builtin_mul_overflow(out.line_count, out.line_frames, &out.storage_frames)) {
        return refuse(SourceTransportError::frame_capacity_exceeded());
    }
    out.transport_work = out.line_count + out.tap_count;
    out.epochs.reserve(epochs.size());
    for (std::uint32_t e : epochs) out.epochs.push_back(InternalPhaseTicks{e});
    return std::optional(std::move(out));
}

}  // namespace orrin::synth::compile
