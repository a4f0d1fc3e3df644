/*
 * Connects the sound import to the coordinator's edit session. Choosing a source starts a worker
 * that owns a copy of the observed document and a transaction opened on the session, and its
 * stages turn the source into a candidate. Polling drops the candidate once the session stops
 * accepting that transaction, and applying checks this again before the sound becomes the
 * coordinator's pending edit. Choosing and applying both check the page's stamp against the import
 * state first, so a request from an older dialog is refused.
 */
#include <mutex>

#include "orrin/plugin/bridge/import_request.hpp"
#include "orrin/plugin/view/coordinator/import/actions.hpp"
#include "orrin/plugin/view/coordinator/import/factory.hpp"
#include "orrin/service/editor/session/session.hpp"
#include "orrin/synth/modular/compile/storage/compiled.hpp"
#include "orrin/synth_host/state/validation.hpp"

namespace orrin::plugin::coordinator::import {

namespace {

BaselineIdentity baseline_identity(Identity identity) { return {identity.first, identity.second}; }

std::unexpected<Error> import_refusal(std::string_view text) { return std::unexpected(Error(text)); }

// Whether the session still accepts the import transaction the candidate's
// sound was set into.
bool candidate_is_current(const ViewCoordinator& c) {
    const std::optional<Candidate>& candidate = c.import_state.candidate;
    // The tests run left to right so that nothing empty is dereferenced; a missing session,
    // candidate or adopted sound counts as not current.
    return c.session && candidate && candidate->adopted && c.session->edits().accepts(candidate->adopted->edit);
}

}  // namespace

// Identifies what a candidate was prepared against. There is none unless the session's document is
// also the one last observed, so an import cannot start between the two. The position is the edit
// session's revision, which ties the baseline to a point in the editing history too.
std::optional<Baseline> import_baseline(const ViewCoordinator& c) {
    if (!c.session || !c.observation || c.observation->doc != c.session_doc) return std::nullopt;
    return Baseline{.document = baseline_identity(c.observation->doc),
                    .history = 0,
                    .session = c.session_number,
                    .connection = c.connection_seen,
                    .sound = baseline_identity(c.session_sound),
                    .position = c.session->edits().revision()};
}

ImportContext import_context(const ViewCoordinator& c, bool applying) {
    // Opening waits for everything the history commands wait for (an open
    // import included); applying only for edits and a reload.
    const bool busy = applying ? c.uncertain.has_value() || c.pending.has_value() || c.reload_requested
                               : c.busy() || c.reload_requested;
    return ImportContext{.busy = busy, .baseline = import_baseline(c)};
}

// The stages run on the worker, so each closure owns or shares what it needs and none of them
// refers to the coordinator. The document and the transaction are shared as const, which lets
// several stages read them without copying.
Stages document_stages(std::shared_ptr<const synth_host::State> document, sound_design::EditTransaction transaction) {
    Stages stages;
    stages.factory = factory_sound_file;
    stages.choose = [](const std::atomic<bool>& cancel) -> Result<std::optional<std::string>, std::string> {
        return import_sound_request(cancel);
    };
    // The worker's own copy of the import transaction; the sound's identities
    // become fresh ones above everything the session has handed out.
    auto opened = std::make_shared<const sound_design::EditTransaction>(std::move(transaction));
    stages.adopt =
        [opened](const sound_design::SoundDocument& sound) -> Result<sound_design::ReplayRestoration, std::string> {
        // Matches the sound against the transaction. The error is reduced to its message because
        // stages report plain strings.
        auto adopted = sound_design::check_replay_correspondence(*opened, sound);
        if (!adopted) return fail(adopted.error().message());
        return std::move(adopted).value();
    };
    stages.open = [opened](const sound_design::SoundDocument& sound) -> Result<sound_design::EditSession, std::string> {
        // The reservations the import transaction reached, so the candidate's
        // own edits allocate past the session's and the sound's identities.
        sound_design::IdentityReservations reservations = opened->reservations();
        // Works on a local copy, as the shared transaction is const. If the transaction had
        // reached identity 40 and the sound used identities up to 55, new ones would start above
        // 55.
        reservations.absorb(sound);
        auto edits = sound_design::EditSession::open_with_history(sound, service::editor::kHistoryLimitSteps,
                                                                  service::editor::kHistoryLimitBytes, reservations,
                                                                  opened->allocation_history());
        if (!edits) return fail(edits.error().message());
        return std::move(edits).value();
    };
    stages.exposure = [document = std::move(document)](
                          const sound_design::SoundDocument& sound) -> Result<PreviewExposure, std::string> {
        auto exposure = synth_host::host_state_exposure_for(*document, sound.patch()->document, *sound.effects());
        if (!exposure) return fail(exposure.error().message());
        auto slots = synth_host::host_state_slot_counts(*document);
        if (!slots) return fail(slots.error().message());
        ExposureCounts counts;
        // Counts this sound's targets: five rows of which two have a bound slot give 2 exposed and
        // 3 hidden.
        for (const synth_host::BindingExposure& entry : *exposure) {
            if (entry.bound_slot)
                ++counts.exposed;
            else
                ++counts.hidden;
        }
        // These two counts describe the host document's slots and not the rows above, so the four
        // counts need not add up to the number of targets.
        counts.retired = slots->retired;
        counts.unused_ids = slots->available;
        return PreviewExposure(counts, std::move(*exposure));
    };
    return stages;
}

Status<Error> open_import_action(ViewCoordinator& c) {
    ORRIN_TRY(open_import(c.import_state, import_context(c, false)));
    // Set only after opening succeeded, because the macro returns early on a refusal. The flag
    // repeats the import state's own open mark, so the two must change together.
    c.import_open = true;
    return {};
}

Status<Error> handle_import_action(ViewCoordinator& c, const ImportAction& action) {
    namespace act = panels::sound_import::import_action;
    if (const auto* cancel = std::get_if<act::Cancel>(&action)) {
        (void)cancel;
        // Cancelling carries no stamp: it closes whatever import is open, and is refused only when
        // none is.
        if (!c.import_state.open) return import_refusal(kImportNotOpen);
        close_import(c.import_state);
        c.import_open = false;
        return {};
    }
    std::optional<ImportSource> source;
    std::uint64_t generation = 0;
    if (const auto* file = std::get_if<act::ChooseFile>(&action)) {
        source = source::Choose{};
        generation = file->stamp;
    } else if (const auto* path = std::get_if<act::OpenPath>(&action)) {
        source = source::Path{path->path};
        generation = path->stamp;
    } else if (const auto* factory = std::get_if<act::ChooseFactory>(&action)) {
        source = source::Factory{factory->kind};
        generation = factory->stamp;
    } else {
        // Applying is the one action left at this point and checks its own stamp. `std::get` would
        // throw for a new kind of action that had no branch above.
        return commit_import(c, std::get<act::Apply>(action));
    }
    ORRIN_TRY(check_generation(c.import_state, generation));
    const ImportContext context = import_context(c, false);
    // A baseline exists only with both a session and an observation, so this test also guards the
    // dereferences of both below.
    if (!context.baseline) return import_refusal(kMissingBaseline);
    // The worker owns its copy of the observed document and of the import
    // transaction, opened now on the session's edit session.
    auto document = std::make_shared<const synth_host::State>(c.observation->document.state());
    // The transaction is opened here, while the coordinator is held, and not on the worker. The
    // closure takes everything by value, so the worker can outlast this call.
    return start_worker(c.import_state, context,
                        [stages = document_stages(std::move(document), c.session->edits().begin(kImportLabel)),
                         source = std::move(*source), baseline = *context.baseline](const std::atomic<bool>& cancel) {
                            return prepare_sound(source, stages, baseline, cancel);
                        });
}

// The refusals come first and leave the import state as it was, so a refused apply keeps the
// candidate for another try. Only after the candidate has been taken is the coordinator changed.
Status<Error> commit_import(ViewCoordinator& c, const panels::sound_import::import_action::Apply& apply) {
    ORRIN_TRY(check_generation(c.import_state, apply.candidate));
    const ImportContext context = import_context(c, true);
    if (context.busy) return import_refusal(kBusy);
    if (!c.import_state.candidate) return import_refusal(kWaitForSound);
    if (!context.baseline || !c.session) return import_refusal(kDocumentChanged);
    // The stamp the edit will carry must exist before the candidate is taken.
    if (auto next = c.session->edits().next_revision(); !next) return import_refusal(next.error().message());
    // The worker set the sound into the transaction opened at its start; the
    // session must still accept it.
    if (!candidate_is_current(c)) return import_refusal(kDocumentChanged);
    ORRIN_ASSIGN_OR_RETURN(Candidate candidate, take_candidate(c.import_state, context));
    c.import_open = false;
    PendingEdit pending = PendingEdit::of(PendingKind::Import, std::string(kImportLabel));
    // Consumes the adopted sound, which `candidate_is_current` has shown to be present.
    pending.edit = std::move(*candidate.adopted).into_document();
    pending.targets = apply.entries;
    pending.policy = apply.expose_later ? synth_host::NewTargetPolicy::Manual : synth_host::NewTargetPolicy::Automatic;
    // From here the coordinator counts as busy, and a further apply is refused until this edit has
    // been dealt with.
    c.pending = std::move(pending);
    c.needs_snapshot = true;
    c.status = kPreparingForHost;
    return {};
}

panels::sound_import::ImportCandidate import_candidate_of(const Candidate& candidate, std::uint64_t generation) {
    panels::sound_import::ImportCandidate shown;
    // The generation serves as the identity, which lets the page's holder see that its copy is out
    // of date without comparing rows.
    shown.identity = generation;
    shown.entries.reserve(candidate.rows.size());
    for (const synth_host::BindingExposure& row : candidate.rows)
        shown.entries.push_back({row.title, row.bound_slot, row.reserved_slot, row.target});
    shown.available = candidate.counts.unused_ids;
    return shown;
}

void poll_coordinator_import(ViewCoordinator& c) {
    // Runs before the check below, so a candidate delivered in this very call is tested too and is
    // not left on show after the history has moved.
    poll_import(c.import_state, import_baseline(c));
    // The session's history moved since the worker's transaction was opened.
    if (c.import_state.candidate && !candidate_is_current(c)) {
        c.import_state.candidate.reset();
        c.import_state.message = std::string(kHistoryChanged);
    }
    // Copied back each time because polling may itself change whether the import is open.
    c.import_open = c.import_state.open;
}

bool CoordinatorImportPort::with_view_lock(FunctionRef<void()> body) {
    // Runs the body directly; the two methods below take the coordinator from the owner
    // themselves.
    body();
    return true;
}

Status<std::string> CoordinatorImportPort::commit_import(const panels::sound_import::import_action::Apply& pending) {
    // The namespace qualifier is needed: inside the class the bare name finds this method, which
    // hides the free function.
    return owner_->with(shared_, [&](ViewCoordinator& c) { return import::commit_import(c, pending); });
}

Status<std::string> CoordinatorImportPort::handle_import_action(const ImportAction& action) {
    return owner_->with(shared_, [&](ViewCoordinator& c) { return import::handle_import_action(c, action); });
}

}  // namespace orrin::plugin::coordinator::import
