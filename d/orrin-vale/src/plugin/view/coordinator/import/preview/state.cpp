/*
 * Moves one import through its states: opened, preparing on a worker thread, candidate ready, then
 * taken or closed. start_worker notes the baseline that the work is made against, poll_import
 * collects the ended worker and keeps its candidate only while the current baseline still matches,
 * and take_candidate checks that match once more before it closes the import. A closed import can
 * leave its worker running, and open_import answers busy until poll_import has joined it.
 */
#include <utility>

#include "orrin/base/assert.hpp"
#include "orrin/plugin/bridge/transport.hpp"
#include "orrin/plugin/view/coordinator/coordinator.hpp"
#include "orrin/plugin/view/coordinator/import/preview.hpp"

namespace orrin::plugin::coordinator::import {

namespace {

// The text that tells why a candidate made against `made` is no longer good.
std::optional<std::string_view> stale_reason(const Baseline& made, const std::optional<Baseline>& current) {
    if (!current) return kHistoryChanged;
    if (made.sound != current->sound || made.session != current->session || made.connection != current->connection ||
        made.document != current->document || made.history != current->history)
        return kHostSoundChanged;
    // Reached only when the other fields agree, so a position that moved along with the document
    // is reported as kHostSoundChanged above.
    if (made.position != current->position) return kHistoryChanged;
    return std::nullopt;
}

Status<std::string> next_generation(ImportState& state) {
    // Refuses at the top instead of wrapping to 0, since a reused number could pass
    // check_generation for an import long gone.
    if (state.generation == UINT64_MAX) return fail(std::string(kIdentitiesExhausted));
    ++state.generation;
    return {};
}

}  // namespace

Status<std::string> open_import(ImportState& state, const ImportContext& context) {
    if (context.busy || state.open) return fail(std::string(kBusy));
    if (!context.baseline) return fail(std::string(kWaitForHostSound));
    if (state.preparation.worker || state.preparation.running) return fail(std::string(kBusy));
    if (auto next = next_generation(state); !next) return next;
    state.candidate.reset();
    state.message.clear();
    state.preparation.preview.reset();
    state.open = true;
    return {};
}

Status<std::string> check_generation(const ImportState& state, std::uint64_t generation) {
    if (!state.open || state.generation != generation) return fail(std::string(kImportNotOpen));
    return {};
}

Status<std::string> start_worker(ImportState& state, const ImportContext& context, PreparationJob job) {
    if (!context.baseline) return fail(std::string(kMissingBaseline));
    auto& work = state.preparation;
    if (!state.open || work.worker || work.running || state.candidate) return fail(std::string(kBusy));
    // Starting work takes a new number too: after an open that gave 5 this makes 6, and
    // check_generation then refuses 5.
    if (auto next = next_generation(state); !next) return next;
    work.running = true;
    auto worker = PreparationWorker::start(
        kWorkerThreadName, [job = std::move(job)](const WorkerCancel& cancel) { return job(cancel.flag()); });
    if (!worker) work.running = false;
    ORRIN_TRY(worker);
    work.worker.emplace(std::move(*worker));
    // poll_import reads this without a test when the worker ends, so it has to be set whenever a
    // worker is in the slot.
    work.preview = context.baseline;
    state.message.clear();
    return {};
}

void poll_import(ImportState& state, const std::optional<Baseline>& current) {
    if (state.candidate) {
        if (auto reason = stale_reason(state.candidate->baseline, current)) {
            state.candidate.reset();
            state.message = *reason;
        }
    }
    auto& work = state.preparation;
    if (work.worker && work.worker->ended()) {
        const bool cancelled = work.worker->cancelled();
        auto message = std::exchange(work.worker, std::nullopt)->join();
        const Baseline made = *work.preview;
        work.preview.reset();
        work.running = false;
        // The worker is already joined and its slot cleared, so a result that came after a close
        // or cancel is simply dropped.
        if (!state.open || cancelled) return;
        if (!message) {
            state.message = kStoppedWithoutResult;
        } else if (auto reason = stale_reason(made, current)) {
            state.message = *reason;
        } else if (!*message) {
            state.message = std::move(*message).error();
        } else {
            state.candidate = std::move(**message);
            state.message.clear();
        }
    }
}

// Only asks the worker to stop and does not wait for it; the worker stays in place until
// poll_import finds it ended and joins it.
void close_import(ImportState& state) {
    state.preparation.running = false;
    // The worker is woken through the flag: the file chooser's wait checks it.
    if (state.preparation.worker) state.preparation.worker->cancel();
    state.open = false;
    state.candidate.reset();
    state.message.clear();
}

Result<Candidate, std::string> take_candidate(ImportState& state, const ImportContext& context) {
    if (context.busy) return fail(std::string(kBusy));
    if (!state.candidate) return fail(std::string(kWaitForSound));
    if (!context.baseline || stale_reason(state.candidate->baseline, context.baseline))
        return fail(std::string(kDocumentChanged));
    Candidate taken = std::move(*state.candidate);
    state.candidate.reset();
    close_import(state);
    return taken;
}

}  // namespace orrin::plugin::coordinator::import
