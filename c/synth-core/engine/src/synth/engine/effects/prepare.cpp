/*
 * Checks an effect bus list for duplicates, unknown tracks and excess length, and reports what a
 * setup would cost without building it. The cost query runs the same planner as installation and
 * replacement, so it fails on the same planning errors.
 */
#include "orrin/synth/engine/effects/prepare.hpp"

#include <bitset>

#include "orrin/synth/engine/effects/stage.hpp"

namespace orrin::synth {

Status<EffectGraphError> check_effect_buses(const EffectsSetup& setup, std::size_t tracks) {
    if (setup.buses.size() > kMaxEffectBuses) return fail(EffectGraphError::of(EffectGraphError::Kind::LimitExceeded));
    // Track indices are eight bits wide, so 256 flags cover them all and the set below stays in
    // bounds even though it precedes the track count test.
    std::bitset<256> track_seen;
    bool master_seen = false;
    for (const EffectBusSpec& spec : setup.buses) {
        if (spec.bus.is_master()) {
            if (master_seen) return fail(EffectGraphError::invalid("duplicate effect bus"));
            master_seen = true;
            continue;
        }
        const std::uint8_t index = spec.bus.track_index();
        if (track_seen.test(index)) return fail(EffectGraphError::invalid("duplicate effect bus"));
        track_seen.set(index);
        if (index >= tracks) return fail(EffectGraphError::invalid("unknown effect track"));
    }
    return {};
}

Result<EffectsSetupStorage, EffectGraphError> prepare_effects_setup(const EffectGraphs& graphs,
                                                                    const EffectsSetup& setup, std::size_t tracks,
                                                                    float rate) {
    ORRIN_ASSIGN_OR_RETURN(auto plan, build_effects_stage(graphs, setup, tracks, rate));
    return EffectsSetupStorage{plan.total, plan.history_bytes, plan.total_latency};
}

}  // namespace orrin::synth
