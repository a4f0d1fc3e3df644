// The engine's side of offline voice execution: preparing it before the
// first render and reporting what its instruments ask of it.
#include <algorithm>

#include "orrin/synth/engine/engine.hpp"
#include "orrin/synth/offline/execution/voice_execution.hpp"

namespace orrin::synth {
namespace {

// The track instrument, then each old tail's.
template <class Visit>
void for_each_instrument(const std::vector<Track>& tracks, Visit&& visit) {
    for (const Track& t : tracks) {
        visit(*t.instrument);  // the pointer's constness does not reach the instrument
        for (const OldTailSlot& slot : t.old_tails) {
            if (const ReplacementMember* m = slot.member()) visit(*m->instrument);
        }
    }
}

}  // namespace

Result<OfflineDemand, OfflineExecutionError> Engine::prepare_offline_execution(std::size_t workers) {
    if (has_rendered_) return fail(OfflineExecutionError::already_rendering());
    bool wanted = false;
    for_each_instrument(tracks_, [&](Instrument& i) { wanted = wanted || i.wants_offline_workers(); });
    if (!offline_execution_) offline_execution_ = std::make_unique<VoiceExecution>();
    ORRIN_TRY(offline_execution_->configure(workers, wanted));
    OfflineDemand demand;
    std::optional<OfflineExecutionError> refusal;
    for_each_instrument(tracks_, [&](Instrument& i) {
        if (refusal) return;
        auto registered = offline_execution_->register_instrument(i);
        if (!registered) {
            refusal = registered.error();
            return;
        }
        demand.max_workers = std::max(demand.max_workers, registered->workers);
        demand.instruments += registered->registered ? 1 : 0;
        demand.scratch_bytes += registered->scratch_bytes;
    });
    if (refusal) return fail(*refusal);
    return demand;
}

OfflineDemand Engine::offline_demand() const {
    OfflineDemand demand;
    for_each_instrument(tracks_, [&](Instrument& i) { demand.add(i.offline_work_buffer()); });
    return demand;
}

}  // namespace orrin::synth
