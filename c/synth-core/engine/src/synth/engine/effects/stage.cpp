/*
 * Turns effect graphs and a bus list into running chains in two phases. The planner validates the
 * setup and adds up storage, history and latency without reserving budget; the builder then
 * reserves the planned total and creates the chains, the master and the alignment delays from that
 * plan. The stage's own methods carry delay contents across a replacement and tell whether sound
 * is still held.
 */
#include "orrin/synth/engine/effects/stage.hpp"

#include <algorithm>

#include "orrin/synth/engine/engine.hpp"

namespace orrin::synth {
namespace {

using dsp::StorageLayoutError;
using dsp::StorageSize;

// The sum goes into a local first, so total keeps its old value on overflow.
Status<EffectGraphError> add_storage(StorageSize& total, StorageSize more) {
    auto sum = StorageSize::sum({total, more});
    if (!sum) return fail(EffectGraphError::storage_layout(StorageLayoutError::CapacityOverflow));
    total = *sum;
    return {};
}

Status<EffectGraphError> add_history(std::uint64_t& total, std::uint64_t more) {
    // Subtracting from the limit avoids an overflowing sum, but relies on total already being
    // within the limit, which each accepted addition preserves. With 10 bytes of room, 10 more
    // pass and 11 are refused.
    if (more > kMaxEffectsHistoryBytes - total)
        return fail(EffectGraphError::of(EffectGraphError::Kind::LimitExceeded));
    total += more;
    return {};
}

// Exact equality is intended: the slightest difference counts as another delay, and NaN matches
// nothing.
bool same_f32(float a, float b) noexcept { return a == b; }

}  // namespace

Result<EffectsStagePlan, EffectGraphError> build_effects_stage(const EffectGraphs& graphs, const EffectsSetup& setup,
                                                               std::size_t tracks, float rate) {
    // Validation comes first because measure_setup returns plain latencies with no way to report a
    // bad setup.
    ORRIN_TRY(graphs.validate_setup(setup, tracks));
    const EffectsSetupLatency latency = graphs.measure_setup(setup);

    EffectsStagePlan plan;
    plan.total = kEffectsStageRecord;
    for (const EffectBusSpec& spec : setup.buses) {
        ORRIN_ASSIGN_OR_RETURN(auto graph, graphs.plan_graph(spec.graph, rate));
        ORRIN_TRY(add_history(plan.history_bytes, graph->history_bytes()));
        ORRIN_TRY(add_storage(plan.total, graph->storage()));
        const bool track = !spec.bus.is_master();
        if (track) {
            ORRIN_TRY(add_storage(plan.total, kTrackChainRecord));
        }
        // The index has meaning only when track is true; build_planned_effects ignores it for the
        // master.
        plan.buses.push_back({std::move(graph), track, spec.bus.track_index()});
    }

    const float largest = latency.largest_track;
    // Tracks with less chain latency are held back to match the slowest. Latencies of 0, 64 and
    // 128 ask for delays of 128, 64 and 0. Without chain latency or tracks, no lines are planned.
    if (largest != 0.0f && tracks != 0) {
        plan.delays.reserve(tracks);
        for (std::size_t i = 0; i < tracks; ++i) {
            const float own = i < latency.tracks.size() ? latency.tracks[i] : 0.0f;
            ORRIN_ASSIGN_OR_RETURN_WITH(auto line, LatencyPlan::create(0.0f, largest - own),
                                        EffectGraphError::storage_layout);
            // A bypass line adds no history but is still pushed, which keeps the lines indexed by
            // track.
            if (line.mode != LatencyMode::Bypass) {
                ORRIN_TRY(add_history(plan.history_bytes, line.history_bytes));
                ORRIN_TRY(add_storage(plan.total, StorageSize{line.history_bytes, 1}));
            }
            plan.delays.push_back(line);
        }
        plan.delay_count = plan.delays.size();
        plan.delay_record_bytes = plan.delay_count * kEffectsDelayRecordBytes;
        ORRIN_TRY(add_storage(plan.total, StorageSize{plan.delay_record_bytes, 1}));
    }
    if (!setup.buses.empty()) {
        plan.scratch_frames = kEffectsScratchFrames;
        plan.scratch_bytes_per_channel = kEffectsScratchFrames * sizeof(float);
    }
    // The master follows the aligned tracks, so its latency is added once: 128 and 32 give 160.
    plan.total_latency = largest + latency.master;
    return plan;
}

Result<BuiltEffects, EffectGraphError> build_planned_effects(const EffectsStagePlan& plan, std::size_t tracks,
                                                             const dsp::SynthesisBudget* budget) {
    BuiltEffects built;
    // The budget is charged before chains and delays are created, and a setup without buses
    // reserves nothing. The reservation belongs to built, so a later failure drops it too.
    if (!plan.buses.empty() && budget != nullptr) {
        ORRIN_ASSIGN_OR_RETURN_WITH(auto reserved, budget->reserve(plan.total.bytes, plan.total.allocations),
                                    EffectGraphError::storage);
        built.reservation.emplace(std::move(reserved));
    }
    built.chains.resize(tracks);
    auto stage = std::make_unique<EffectsStage>();
    for (const EffectBusPlan& bus : plan.buses) {
        ORRIN_ASSIGN_OR_RETURN(auto runtime, bus.graph->build());
        if (bus.track) {
            // The bound matters if tracks is smaller than the count used for planning; such a
            // chain is discarded.
            if (bus.track_index < tracks) built.chains[bus.track_index] = std::move(runtime);
        } else {
            stage->master = std::move(runtime);
        }
    }
    stage->delays.reserve(plan.delays.size());
    for (const LatencyPlan& line : plan.delays) {
        auto delay = LatencyDelay::from_plan(line, std::nullopt);
        if (!delay) {
            const auto* resource = delay.error().resource();
            return fail(resource != nullptr ? EffectGraphError::storage(*resource)
                                            : EffectGraphError::storage_layout(StorageLayoutError::CapacityOverflow));
        }
        stage->delays.push_back(std::move(*delay));
    }
    stage->scratch_left.assign(plan.scratch_frames, 0.0f);
    stage->scratch_right.assign(plan.scratch_frames, 0.0f);
    stage->history_bytes = plan.history_bytes;
    stage->total_latency = plan.total_latency;
    built.stage = std::move(stage);
    return built;
}

// Exchanges only lines whose own latency and delay both match, so their buffered audio continues
// once install swaps the stages. Other lines keep their fresh contents, because history of a
// different length would not line up.
void EffectsStage::swap_matching_delays(EffectsStage& running, EffectsStage& fresh) noexcept {
    const std::size_t n = std::min(running.delays.size(), fresh.delays.size());
    for (std::size_t i = 0; i < n; ++i) {
        LatencyDelay& a = running.delays[i];
        LatencyDelay& b = fresh.delays[i];
        if (same_f32(a.own_latency(), b.own_latency()) && same_f32(a.delay(), b.delay())) std::swap(a, b);
    }
}

// Covers the master and the alignment lines only; insert chains belong to tracks and are checked
// in Track::is_busy.
bool EffectsStage::at_rest() const noexcept {
    if (master && !master->at_rest()) return false;
    return std::none_of(delays.begin(), delays.end(), [](const LatencyDelay& d) { return delay_holds_sound(d); });
}

}  // namespace orrin::synth
