/*
 * Renders a block on the staged instruments one frame at a time, in lockstep, so that it can stop
 * at the exact frame where one of them reports something. The probe calls begin on each
 * instrument, then for each frame steps them in probe order and finishes them all, or rolls the
 * frame back if a report came. Statistics from the steps gather in the caller's probe, which also
 * receives the values asked for by an optional request.
 */
#include "orrin/synth/engine/render/staged.hpp"

#include "orrin/base/assert.hpp"
#include "orrin/synth/engine/engine.hpp"
#include "orrin/synth/engine/render/render_loop.hpp"

namespace orrin::synth {

// Adds the frame's statistics to the totals before looking at the report, so a reporting frame is
// counted too. The instrument's own report wins over saturated totals, which produce a report only
// when the frame has none. An instrument without a staged render yields nothing.
std::optional<StagedReport> staged_frame_step(Instrument& instrument, StagedStatistics& totals) noexcept {
    StagedBlockRender* staged = instrument.staged_render();
    if (staged == nullptr) return std::nullopt;
    const StagedFrameReport frame = staged->render_frame();
    totals.accumulate(frame.statistics);
    if (frame.report) return frame.report;
    if (totals.saturated) return StagedReport{.kind = 0, .code = StagedReport::kSaturated, .values = {}};
    return std::nullopt;
}

namespace {

// Visits every staged instrument in probe order (each track's instrument,
// then its old tails in slot order) until `visit` returns false.
template <class Visit>
void for_each_staged(std::vector<Track>& tracks, Visit&& visit) {
    for (std::size_t t = 0; t < tracks.size(); ++t) {
        Track& track = tracks[t];
        StagedObservation here;
        // The location starts as the track's own instrument; the tail loop then overwrites where,
        // slot and generation, but keeps the track index.
        here.track = t;
        here.generation = track.generation;
        if (track.instrument->staged_render() != nullptr && !visit(*track.instrument, here)) return;
        for (std::size_t s = 0; s < track.old_tails.size(); ++s) {
            const ReplacementMember* m = track.old_tails[s].member();
            if (m == nullptr || m->instrument->staged_render() == nullptr) continue;
            here.where = StagedObservation::Where::OldTail;
            here.slot = s;
            here.generation = m->old_generation;
            if (!visit(*m->instrument, here)) return;
        }
    }
}

// Asks the staged instruments in probe order; the first answer becomes the
// probe's observation of `frame`.
bool read_request(std::vector<Track>& tracks, const ProbeRequest& request, std::uint64_t frame,
                  ObservationProbe& probe) noexcept {
    bool answered = false;
    for_each_staged(tracks, [&](Instrument& instrument, const StagedObservation& where) {
        ProbeObservation values;
        // An instrument that cannot answer returns true from the visitor, which passes the request
        // on to the next one.
        if (!instrument.probe_observation(request, values)) return true;
        probe.observed = ProbedSignals{where.where, where.slot, frame, where.track, where.generation, values};
        answered = true;
        return false;
    });
    return answered;
}

}  // namespace

StagedProbe Engine::probe_staged_block(std::uint64_t frames, ObservationProbe& probe) noexcept {
    check(frames <= render_loop::kMaxSubBlock, "staged block exceeds staged storage");
    const TransportState transport = render_loop::instrument_transport(transport_);
    StagedProbe result;
    for_each_staged(tracks_, [&](Instrument& instrument, const StagedObservation&) {
        instrument.staged_render()->begin(transport, frames);
        return true;
    });
    const auto finish_all = [&] {
        for_each_staged(tracks_, [](Instrument& instrument, const StagedObservation&) {
            instrument.staged_render()->finish();
            return true;
        });
    };
    for (std::uint64_t f = 0; f < frames; ++f) {
        std::optional<StagedObservation> fired;
        for_each_staged(tracks_, [&](Instrument& instrument, const StagedObservation& where) {
            // The first report ends the pass, so instruments later in probe order have not
            // rendered frame f.
            if (auto report = staged_frame_step(instrument, probe.totals)) {
                fired = where;
                fired->record = *report;
                fired->frame = f;
                return false;
            }
            return true;
        });
        if (!fired) {
            // Values are read only after every instrument has finished the frame, so they belong
            // to a completed frame. A later frame's answer replaces an earlier one in the probe.
            finish_all();
            if (probe.request && read_request(tracks_, *probe.request, f, probe)) result.probed = true;
            continue;
        }
        // Every instrument that already rendered this frame, the reporting
        // one included, takes it back, so all staged outputs hold f frames.
        bool reached = false;
        for_each_staged(tracks_, [&](Instrument& instrument, const StagedObservation& where) {
            instrument.staged_render()->roll_back();
            // The walk repeats the probe order and stops at the instrument that fired. With A, B
            // and C staged and B reporting at frame 5, A and B roll back, C never rendered frame
            // 5, and all three hold 5 frames.
            reached = where.where == fired->where && where.track == fired->track && where.slot == fired->slot;
            return !reached;
        });
        // The count leaves out the reporting frame: a report at frame 0 gives 0 frames.
        result.frames = f;
        result.observation = fired;
        return result;
    }
    result.frames = frames;
    return result;
}

}  // namespace orrin::synth
