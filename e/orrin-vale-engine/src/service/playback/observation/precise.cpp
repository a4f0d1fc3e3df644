/*
 * Converts raw probe observations into packets that keep the numeric width of each value, and
 * renders observation state and queries as text. precise_packet() copies the request's identity
 * and selection, then passes on an error or fills one sample, calling precise_probe_value() for
 * each occupied row. The patch design, when given, decides which values count as binary32 and
 * which as binary64.
 */
#include "orrin/service/playback/observation/precise.hpp"

#include "orrin/base/format.hpp"

#include <iterator>

namespace orrin::service {

namespace {

const synth::NodeSpec* design_node(const synth::Patch& design, synth::NodeId id) noexcept {
    for (const synth::NodeSpec& node : design.nodes) {
        if (node.id == id) return &node;
    }
    return nullptr;
}

// An FM operator's ratio reaches its phase increment as binary32 unless the
// node computes in binary64.
bool hands_binary32(const synth::NodeSpec& node, synth::ParameterId parameter) noexcept {
    return node.kind.code() == synth::NodeKindCode::FmOperator && node.fm_numerics != synth::FmNumerics::Binary64 &&
           parameter.code() == synth::ParameterCode::Ratio;
}

// Output 0 of node 3 reads "output(3, 0)"; a parameter tap shows its name in place of the port.
void append_tap(std::string& out, const synth::ProbeRow& row) {
    if (row.kind == synth::ProbeRow::Kind::NodeOutput) {
        fmt::format_to(std::back_inserter(out), "output({}, {})", row.node.value, row.port);
    } else {
        fmt::format_to(std::back_inserter(out), "parameter({}, {})", row.parameter.node.value,
                       row.parameter.parameter.text().view());
    }
}

}  // namespace

ValueBits ValueBits::of32(float value) noexcept { return {Width::Bits32, std::bit_cast<std::uint32_t>(value)}; }
ValueBits ValueBits::of64(double value) noexcept { return {Width::Bits64, std::bit_cast<std::uint64_t>(value)}; }

PreciseProbeValue precise_probe_value(const synth::ProbeRow& tap, const synth::ProbeValueRow<double>& row,
                                      const synth::Patch* design) {
    PreciseProbeValue value;
    value.current = row.value;
    value.precision = ValuePrecision::Binary64;
    // Without a design the widths are unknown, so the value stays labelled binary64 and has no
    // base, target or snapshot.
    if (!design) return value;
    if (tap.kind != synth::ProbeRow::Kind::Parameter) {
        value.precision = design->signal_precision == synth::PrecisionLaw::Binary64 ? ValuePrecision::Binary64
                                                                                    : ValuePrecision::Binary32;
        return value;
    }
    // The patch-wide setting gives the precision of the current value. The width of base and
    // target is decided separately below, per node and parameter.
    value.precision = design->parameter_precision == synth::ParameterPrecision::Binary64 ? ValuePrecision::Binary64
                                                                                         : ValuePrecision::Binary32;
    const synth::NodeSpec* node = design_node(*design, tap.parameter.node);
    // A tap on a node that the design no longer holds still reports its current value and
    // precision.
    if (!node) return value;
    const std::optional<synth::MappingValue> stored = node->parameters.get(tap.parameter.parameter);
    // A stored parameter value decides by its own width; a parameter without one falls back to the
    // precision of the node's parameter set. A base of 0.1 becomes 0x3DCCCCCD when narrow and
    // 0x3FB999999999999A when wide.
    const bool wide = stored ? stored->is_binary64() : node->parameters.precision() == synth::MapPrecision::Binary64;
    value.base = wide ? ValueBits::of64(row.base) : ValueBits::of32(static_cast<float>(row.base));
    value.target = wide ? ValueBits::of64(row.effective) : ValueBits::of32(static_cast<float>(row.effective));
    if (hands_binary32(*node, tap.parameter.parameter)) {
        // Taken from the current value, not from base or target, and narrowed to the binary32
        // number that the operator works with.
        value.processor_snapshot = std::bit_cast<std::uint32_t>(static_cast<float>(row.value));
    }
    return value;
}

PrecisePacket precise_packet(const ObservationPacket& packet, std::uint64_t generation, const synth::Patch* design) {
    const synth::ObservationRecord& record = packet.record;
    PrecisePacket out;
    out.token = packet.request_id;
    out.frame = record.position;
    out.rate = record.sample_rate;
    out.track = record.track;
    // The generation recorded with the observation wins; the caller's is used only when the record
    // has none.
    out.generation = record.generation.value_or(generation);
    out.voice = record.selection.probe.voice;
    out.voice_slot = record.selection.probe.slot;
    out.voice_note = record.selection.probe.note;
    out.taps = record.selection.probe.rows;
    // An error packet still carries the request, frame and selection fields set above, so the
    // reader can tell which query failed.
    if (const auto* error = std::get_if<ObservationError>(&record.content)) {
        out.content = *error;
        return out;
    }
    const auto& answer = std::get<synth::ProbeObservation>(record.content);
    PreciseSample sample;
    // The note id stays unset unless the probe identified a note, so a reader cannot mistake a
    // default number for a real one.
    if (answer.identified) sample.note_id = answer.note;
    sample.releasing = answer.releasing;
    sample.slot = answer.slot;
    sample.pitch = answer.key;
    sample.activation = answer.activation;
    sample.quality = answer.quality;
    for (std::size_t i = 0; i < synth::kProbeRows; ++i) {
        const synth::ProbeRow& tap = out.taps[i];
        // A row needs both a requested tap and an answer. Skipped rows keep their index, so
        // values[i] still belongs to taps[i].
        if (tap.kind == synth::ProbeRow::Kind::Empty || answer.rows[i].kind == synth::ProbeRow::Kind::Empty) continue;
        sample.values[i] = precise_probe_value(tap, answer.rows[i], design);
    }
    out.content = sample;
    return out;
}

std::string observation_status_name(const ObservationState& state) {
    // An error takes priority over the state code.
    if (state.error()) return "Issue(" + state.error()->message() + ")";
    using Kind = ObservationState::Kind;
    // The texts differ from the enumerator names in places, and two states share "Live". A code
    // outside the enum falls through to "Off".
    switch (static_cast<Kind>(state.code())) {
        case Kind::Stopped: return "Stopped";
        case Kind::Off: return "Off";
        case Kind::AwaitingDesign: return "ApplyingDesign";
        case Kind::AwaitingBlock: return "WaitingForSamples";
        case Kind::Observing:
        case Kind::Reported: return "Live";
    }
    return "Off";
}

std::string observation_query_text(const std::optional<ObservationSelection>& selection) {
    if (!selection || selection->kind == ObservationSelection::kNothing) return "None";
    const synth::ProbeRequest& probe = selection->probe;
    // Slot 1 on track 2 with one output tap gives "track 2 · Slot(1) · output(3, 0)".
    std::string out = fmt::format("track {} \u00b7 ", selection->track);
    switch (probe.voice) {
        case synth::ProbeRequest::Voice::Sounding: out += "Newest"; break;
        case synth::ProbeRequest::Voice::Slot: fmt::format_to(std::back_inserter(out), "Slot({})", probe.slot); break;
        case synth::ProbeRequest::Voice::Note:
            fmt::format_to(std::back_inserter(out), "Identified({})", probe.note);
            break;
    }
    out += " \u00b7 ";
    bool first = true;
    for (const synth::ProbeRow& row : probe.rows) {
        // Empty rows are skipped before the separator is written, so gaps between taps leave no
        // stray commas.
        if (row.kind == synth::ProbeRow::Kind::Empty) continue;
        if (!first) out += ", ";
        first = false;
        append_tap(out, row);
    }
    return out;
}

}  // namespace orrin::service
