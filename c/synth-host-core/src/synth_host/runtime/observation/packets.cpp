/*
 * Turns an engine observation record into a packet for the host, and tests whether the taps of a
 * probe request exist in a patch. A packet carries either the record's error or a sample with one
 * value per occupied probe row. Values travel as raw bit patterns, and the patch is consulted to
 * decide whether a parameter's base and target go out at 32 or 64 bits.
 */
#include "orrin/synth_host/runtime/observation/packets.hpp"
#include "orrin/base/bit_cast.hpp"

#include <algorithm>
#include <bit>

namespace orrin::synth_host {

namespace {

// Linear search by id. The result points into patch.nodes, so it lasts only as long as that
// storage stays unchanged; null means no such node.
const synth::NodeSpec* observed_node(const synth::Patch& patch, synth::NodeId id) noexcept {
    const auto found =
        std::find_if(patch.nodes.begin(), patch.nodes.end(), [&](const synth::NodeSpec& n) { return n.id == id; });
    return found == patch.nodes.end() ? nullptr : &*found;
}

// Narrowing happens before the bit cast, so a 32-bit result holds the float's own pattern and not
// half of the double's.
PreciseBits stored_bits(double value, bool wide) noexcept {
    if (wide) return Bits64{orrin::bit_cast<std::uint64_t>(value)};
    return Bits32{orrin::bit_cast<std::uint32_t>(static_cast<float>(value))};
}

PreciseProbeValue tapped_value(const synth::ProbeRow& tap, const synth::ProbeValueRow<double>& row,
                               const synth::Patch& design) noexcept {
    PreciseProbeValue value;
    value.current = orrin::bit_cast<std::uint64_t>(row.value);
    value.precision = ProbePrecision::Binary64;
    // Base and target are filled for parameter taps alone; a node output has just its current
    // value.
    if (tap.kind != synth::ProbeRow::Kind::Parameter) return value;
    bool wide = true;
    if (const synth::NodeSpec* node = observed_node(design, tap.parameter.node)) {
        const auto stored = node->parameters.get(tap.parameter.parameter);
        // A stored value decides by its own precision; without one, the node's parameter map
        // decides. If the node is not in the patch, wide stays true and the full double is kept.
        wide = stored ? stored->is_binary64() : node->parameters.precision() == synth::MapPrecision::Binary64;
    }
    value.base = stored_bits(row.base, wide);
    value.target = stored_bits(row.effective, wide);
    return value;
}

synth::RenderQuality quality_of(std::uint8_t quality) noexcept {
    switch (quality) {
        case 1: return synth::RenderQuality::X2;
        case 2: return synth::RenderQuality::X4;
        // Codes other than 1 and 2, 0 included, come out as X1.
        default: return synth::RenderQuality::X1;
    }
}

}  // namespace

ObservationPacket observation_packet(const synth::ObservationRecord& record, const ObservationTag& tag,
                                     std::uint64_t token, const synth::Patch& design) {
    ObservationPacket packet;
    packet.tag = tag;
    packet.token = token;
    // The record's own generation wins when present; otherwise the one from the selection is used.
    packet.selection = {record.track, record.generation.value_or(record.selection.generation), record.selection.probe};
    packet.frame = record.position;
    packet.sample_rate_hz = record.sample_rate;
    // A failed observation still carries tag, token, selection, frame and rate, since those are
    // filled before this return.
    if (const auto* failure = std::get_if<synth::ObservationError>(&record.content)) {
        packet.result = *failure;
        return packet;
    }
    const synth::ProbeObservation& probe = std::get<synth::ProbeObservation>(record.content);
    ProbeSnapshot sample;
    sample.quality = quality_of(probe.quality);
    sample.voice = {probe.slot, probe.key, probe.identified ? std::optional(probe.note) : std::nullopt,
                    probe.releasing};
    sample.activation = probe.activation;
    for (std::size_t i = 0; i < synth::kProbeRows; ++i) {
        const synth::ProbeRow& tap = record.selection.probe.rows[i];
        // Skipped rows keep their index, so sample.values[i] always matches row i of the request.
        if (tap.kind == synth::ProbeRow::Kind::Empty) continue;
        sample.values[i] = tapped_value(tap, probe.rows[i], design);
    }
    packet.result = sample;
    return packet;
}

bool probe_taps_exist(const synth::ProbeRequest& probe, const synth::Patch& patch) noexcept {
    return std::all_of(probe.rows.begin(), probe.rows.end(), [&](const synth::ProbeRow& tap) {
        switch (tap.kind) {
            case synth::ProbeRow::Kind::Empty: return true;
            case synth::ProbeRow::Kind::NodeOutput: {
                const synth::NodeSpec* node = observed_node(patch, tap.node);
                // Ports count from zero: a node with two outputs accepts 0 and 1 and rejects 2.
                return node != nullptr && tap.port < node->kind.outputs().size();
            }
            case synth::ProbeRow::Kind::Parameter: {
                const synth::NodeSpec* node = observed_node(patch, tap.parameter.node);
                return node != nullptr && node->parameters.get(tap.parameter.parameter).has_value();
            }
        }
        // Reached only by a kind value outside the enumerators, which counts as a tap that does
        // not exist.
        return false;
    });
}

}  // namespace orrin::synth_host
