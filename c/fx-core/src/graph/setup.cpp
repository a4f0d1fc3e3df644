/*
 * Checks an effects setup, one JSON graph per bus, and works out the latency and buffer memory it
 * costs. read_effects_setup_graphs is the gate that parses the graphs and enforces the bus, track
 * and node rules. Validation, validated_setup_latency and prepare_effects_setup call it first,
 * whereas effects_setup_latency takes graphs that are already parsed. Failures come back as an
 * EffectGraphError at the first problem found.
 */
#include "orrin/fx/graph/setup.hpp"

#include <algorithm>
#include <bitset>

#include "orrin/base/assert.hpp"
#include "orrin/fx/graph/document_json.hpp"
#include "orrin/fx/graph/latency.hpp"
#include "orrin/fx/graph/plan.hpp"

namespace orrin::fx {
namespace {

EffectGraphError limit() { return EffectGraphError::of(EffectGraphError::Kind::LimitExceeded); }

}  // namespace

Result<std::vector<EffectBusDocument>, EffectGraphError> read_effects_setup_graphs(const EffectsSetup& setup,
                                                                                   std::size_t tracks) {
    if (setup.buses.size() > kMaxSetupBuses) return fail(limit());
    std::vector<EffectBusDocument> buses;
    buses.reserve(setup.buses.size());
    std::bitset<256> track_seen;
    bool master_seen = false;
    std::uint64_t nodes = 0;
    for (const EffectBusSpec& spec : setup.buses) {
        if (spec.bus.is_master() ? master_seen : track_seen.test(spec.bus.track_index())) {
            return fail(EffectGraphError::invalid("duplicate effect bus"));
        }
        if (spec.bus.is_master()) {
            master_seen = true;
        } else {
            track_seen.set(spec.bus.track_index());
            if (spec.bus.track_index() >= tracks) return fail(EffectGraphError::invalid("unknown effect track"));
        }
        ORRIN_ASSIGN_OR_RETURN(EffectDocument graph, effect_document_from_json(spec.graph));
        nodes += graph.nodes.size();
        // The count runs across buses, so parsing stops at the first graph that takes the whole
        // setup over the cap.
        if (nodes > kMaxSetupNodes) return fail(limit());
        buses.push_back({spec.bus, std::move(graph)});
    }
    return buses;
}

Status<EffectGraphError> validate_effects_setup(const EffectsSetup& setup, std::size_t tracks) {
    ORRIN_TRY(read_effects_setup_graphs(setup, tracks));
    return {};
}

Result<SetupLatency, EffectGraphError> effects_setup_latency(std::span<const EffectBusDocument> buses,
                                                             std::size_t tracks) {
    SetupLatency out;
    out.track_count = tracks;
    // Holds at most 256 entries while track_count keeps the full number. A track without a bus
    // stays at 0.
    out.track_latencies.assign(std::min<std::size_t>(tracks, 256), 0);
    for (const EffectBusDocument& b : buses) {
        std::uint64_t frames = 0;
        if (has_latency_bearing_nodes(b.graph)) {
            ORRIN_ASSIGN_OR_RETURN(frames, effect_graph_latency(b.graph));
        }
        if (b.bus.is_master()) {
            // The master's latency is kept apart and does not enter maximum_track_latency, which
            // compares tracks only.
            out.master_latency = frames;
        } else if (b.bus.track_index() < out.track_latencies.size()) {
            out.track_latencies[b.bus.track_index()] = frames;
        }
    }
    for (const std::uint64_t l : out.track_latencies)
        out.maximum_track_latency = std::max(out.maximum_track_latency, l);
    return out;
}

Result<SetupLatency, EffectGraphError> validated_setup_latency(const EffectsSetup& setup, std::size_t tracks) {
    ORRIN_ASSIGN_OR_RETURN(const std::vector<EffectBusDocument> buses, read_effects_setup_graphs(setup, tracks));
    return effects_setup_latency(buses, tracks);
}

Result<std::uint64_t, EffectGraphError> prepare_effects_setup(const EffectsSetup& setup, std::size_t tracks,
                                                              float sample_rate) {
    ORRIN_ASSIGN_OR_RETURN(const std::vector<EffectBusDocument> buses, read_effects_setup_graphs(setup, tracks));
    ORRIN_ASSIGN_OR_RETURN(const SetupLatency latency, effects_setup_latency(buses, tracks));

    const std::uint64_t count = tracks;
    const std::uint64_t slowest = latency.maximum_track_latency;
    // Dividing first tells whether count * slowest would wrap; a zero `slowest` must skip the
    // division.
    if (slowest != 0 && count > ~std::uint64_t{0} / slowest) return fail(limit());
    std::uint64_t own = 0;
    for (const std::uint64_t l : latency.track_latencies) own += l;  // at most 256 values below `slowest`
    // Frames needed to delay each track up to the slowest one. Four tracks with latencies 0, 100,
    // 40 and 0 need 4 * 100 - 140 = 260. The result cannot go below zero, as no entry exceeds
    // `slowest` and there are no more entries than tracks.
    const std::uint64_t alignment = count * slowest - own;
    // Staying under 2^61 keeps the multiplication by 8 below within 64 bits.
    if (alignment >= (std::uint64_t{1} << 61) || alignment > kMaxAlignmentFrames) return fail(limit());

    std::uint64_t bytes = alignment * 8;
    for (const EffectBusDocument& b : buses) {
        ORRIN_ASSIGN_OR_RETURN(const std::uint64_t graph_bytes, effect_graph_buffer_bytes(b.graph, sample_rate));
        // graph_bytes is compared with the cap first so that the subtraction cannot wrap. `bytes`
        // starts with the alignment, which therefore counts against the same cap.
        if (graph_bytes > kMaxSetupBufferBytes || bytes > kMaxSetupBufferBytes - graph_bytes) return fail(limit());
        bytes += graph_bytes;
    }
    return bytes;
}

std::vector<EffectBusSpec> single_bus_setup(const EffectDocument& document) {
    // A pass-through document needs no bus, so it becomes an empty setup.
    if (document == EffectDocument::pass_through()) return {};
    auto text = effect_document_to_json(document);
    check(text.has_value(), "a single-bus setup takes a valid effect document");
    return {EffectBusSpec{EffectBus::master(), std::move(*text)}};
}

}  // namespace orrin::fx
