// The completion of the background job: its outcome is checked against what
// changed while it ran and applied on the GUI thread.
#include <string>
#include <utility>
#include <variant>

#include "orrin/base/assert.hpp"
#include "orrin/service/performance/library_jobs.hpp"
#include "orrin/vale/state/design_commit.hpp"
#include "orrin/vale/state/library.hpp"
#include "orrin/vale/state/sources.hpp"
#include "orrin/vale/state/variations.hpp"

namespace orrin::vale::app {

namespace {

namespace outcome = service::outcome;
using DesignResult = Result<bool, std::string>;

constexpr std::string_view kDesignChangedWhileGenerating = "The design changed while generating; generate again";
constexpr std::string_view kFormChangedWhileGenerating = "The variation form changed while generating; generate again";
constexpr std::string_view kCandidatesValidated = " candidates validated; choose a preview or apply one";
constexpr std::string_view kLibrarySoundApplied = "Library sound applied; Undo restores the previous design";
constexpr std::string_view kLibrarySoundMatches = "Library sound matches the current design";
constexpr std::string_view kFormChangedWhileRestoring = "The variation form changed while restoring; restore again";
constexpr std::string_view kInconsistentBinding = "Recipe restoration returned an inconsistent binding";
constexpr std::string_view kRecipeRestored =
    "Recipe baseline and controls restored with fresh identities; Generate replays its original sampling";

// True when a snapshot was kept and the form still reads the same at the current preview rate. A
// missing snapshot counts as a changed form, so the result is dropped rather than applied.
bool same_form(const std::optional<VariationFormSnapshot>& expected, const AppState& state) {
    return expected && VariationForm::snapshot_equals(*expected, state.panels.variations.snapshot(state.preview_rate));
}

// Reduces the authoring error to text, so that settle_design can take it like a job's own error.
// The bool passes through: true for a changed design, false for an unchanged one.
DesignResult commit_text(AppState& state, sound_design::PreparedEdit edit) {
    auto changed = commit_prepared_design(state, std::move(edit));
    if (!changed) return fail(changed.error().message());
    return *changed;
}

// The common tail of a design result.
void settle_design(AppState& state, const DesignResult& result) {
    // Runs before the result is looked at, so pending edits are cleared after a failure as well.
    refresh_after_design_change(state);
    if (!result) {
        state.status = result.error();
    } else if (!*result) {
        state.status = kDesignUnchanged;
    } else {
        publish_if_live(state);
        // An undo history that is empty right after a change means the previous design was not
        // kept, which the status has to tell the user.
        state.status = state.edit.undo_history().empty() ? kDesignAppliedHistoryFull : kDesignApplied;
    }
}

// Called when a job fails, so that its snapshots are not compared with the result of a later job.
void drop_expected_forms(AppState& state) {
    state.expected_restore_form.reset();
    state.expected_generation_form.reset();
}

// Handles the outcome of one finished job, with an overload for each kind of outcome. The outcomes
// arrive as mutable references and are moved from. The written metadata and captured digest were
// queued alongside the job, and only the LibraryChanged overload reads them.
struct Complete {
    AppState& state;
    std::optional<sound_design::Metadata> written;
    std::optional<synth::Digest> captured;

    void operator()(outcome::DesignPrepared& prepared) {
        settle_design(state, commit_text(state, std::move(prepared.edit)));
    }
    void operator()(outcome::LibraryFailed& failed) {
        drop_expected_forms(state);
        state.status = std::move(failed.message);
    }
    void operator()(outcome::VariationsPrepared& prepared) {
        // Taken out ahead of the checks, so that no early return leaves an old snapshot behind.
        const std::optional<VariationFormSnapshot> expected =
            std::exchange(state.expected_generation_form, std::nullopt);
        sound_design::VariationBatch& batch = prepared.batch;
        // The first candidate's edit stands for the whole batch. The empty test must come first,
        // since front() needs an element.
        if (batch.candidates.empty() || !state.edit.accepts(batch.candidates.front().edit)) {
            state.status = kDesignChangedWhileGenerating;
            return;
        }
        if (!same_form(expected, state)) {
            state.status = kFormChangedWhileGenerating;
            return;
        }
        VariationForm& form = state.panels.variations;
        // A pending selection wins over the current one and is used up here. It is then held
        // within the new batch: index 5 with 4 candidates becomes 3.
        const std::uint64_t chosen = std::exchange(form.pending_selection, std::nullopt).value_or(form.selected);
        form.selected = variation_selected_candidate(chosen, batch.candidates.size());
        // A batch that was not replayed ends the stored replay. A replayed one renews the recorded
        // form, so generate_variations can match it again while the form stays untouched.
        if (!batch.replay_source) {
            state.variation_replay.reset();
        } else if (state.variation_replay) {
            state.variation_replay->form = form.snapshot(state.preview_rate);
        }
        state.status = std::to_string(batch.candidates.size()) + std::string(kCandidatesValidated);
        // Moved last, because the lines above still read the batch.
        state.variation_batch = std::move(batch);
    }
    void operator()(outcome::LibraryChanged& changed) {
        if (stale(changed.library_identity)) return;
        SoundMetadataForm& form = state.panels.sound_metadata;
        // The form is reloaded only when that loses no typing. Without written metadata a clean
        // form is enough; with it, the form must still read exactly as what was written, whatever
        // the dirty flag says.
        bool reload = !form.dirty;
        if (written) {
            auto typed = form.to_metadata();
            reload = typed && *typed == *written;
        }
        // The listing is replaced before the lookup below, which has to search the new entries.
        state.library.replace_listing(changed.library_identity, std::move(changed.listing));
        // The design the library now holds is saved, unless it changed meanwhile.
        if (captured && state.edit.current().digest() == *captured) state.edit.mark_saved();
        if (reload) {
            std::optional<infra::PresetFileIdentity> key = std::move(changed.preset);
            // The preset named by the outcome comes first, then the form's own selection. With
            // neither, the form stays as it is.
            if (!key && form.selection) key = infra::PresetFileIdentity{*form.selection, form.selection_kind != 0};
            if (key) {
                if (auto entry = state.library.find_entry(*key)) {
                    form.load(*entry);
                } else if (form.selection) {
                    // The selected preset is no longer listed, so the form starts over from the
                    // name of the current design.
                    form.reset_with_name(state.edit.current().patch()->document.name);
                }
            }
        }
        state.status = std::move(changed.message);
    }
    void operator()(outcome::PresetLoaded& loaded) {
        if (stale(loaded.library_identity)) return;
        auto committed = commit_text(state, std::move(loaded.checked).into_document());
        // Unlike settle_design, a failure returns here with the pending edits and the module view
        // kept.
        if (!committed) {
            state.status = committed.error();
            return;
        }
        // Another sound: its modules are arranged afresh and fitted into view.
        if (*committed) state.panels.sound_view.graph = {};
        refresh_after_design_change(state);
        if (*committed) publish_if_live(state);
        state.status = *committed ? kLibrarySoundApplied : kLibrarySoundMatches;
    }
    void operator()(outcome::FileWritten& written_file) {
        if (stale(written_file.library_identity)) return;
        state.status = "Exported " + written_file.path;
    }
    // Applies a restored recipe in two stages: everything that can be refused is tested first,
    // then the design is committed and the form and replay are rebuilt from it.
    void operator()(outcome::Restored& restored) {
        const std::optional<VariationFormSnapshot> expected = std::exchange(state.expected_restore_form, std::nullopt);
        if (stale(restored.library_identity)) return;
        if (!same_form(expected, state)) {
            state.status = kFormChangedWhileRestoring;
            return;
        }
        sound_design::RestoredVariation& restoration = restored.restoration;
        const auto& binding = restoration.binding;
        // An edit without a document of its own leaves the design as it is, so the current one is
        // compared instead.
        const sound_design::SoundDocument document = restoration.edit.document().value_or(state.edit.current());
        // A copy of the reservations absorbs the document. If that changes the copy, the binding
        // did not account for the whole document and is refused before anything is committed.
        sound_design::IdentityReservations raised = binding->reservations;
        raised.absorb(document);
        if (document.digest() != binding->restored.digest() || raised != binding->reservations) {
            state.status = kInconsistentBinding;
            return;
        }
        auto committed = commit_text(state, std::move(restoration.edit));
        if (!committed) {
            state.status = committed.error();
            return;
        }
        // Begun after the commit, so this transaction starts from the restored design.
        // generate_variations later asks whether the session still accepts it.
        auto bound = sound_design::bind_replay_history({std::move(restoration.follow_up), binding},
                                                       state.edit.begin(kApplyRestoredVariationLabel));
        // The design is already committed at this point, so a failure is treated as a broken
        // invariant and not as a refusal.
        check(bound.has_value(), kRecipeBindingBroken);
        const sound_design::VariationRequest& request = binding->bound_request;
        // The rate is set first because both the rebuilt rows and the snapshot below are made with
        // it.
        state.preview_rate = request.sample_rate;
        VariationForm& form = state.panels.variations;
        form.restore_request(variation_modules(state.edit.current().patch()->document), request, state.preview_rate);
        // The snapshot is taken from the form just filled in, so an untouched form equals it and
        // the next generation is a replay.
        state.variation_replay = VariationReplay{std::move(*bound), form.snapshot(state.preview_rate)};
        // Candidates of an earlier batch were prepared for the design before the restore.
        state.variation_batch.reset();
        refresh_after_design_change(state);
        if (*committed) publish_if_live(state);
        state.panels.sound_metadata.save_modal_open = false;
        state.status = kRecipeRestored;
    }

    // A library outcome of an older library is dropped.
    bool stale(std::uint64_t identity) {
        // Cleared whether or not the library matches; the Restored overload has already taken its
        // snapshot out by then.
        state.expected_restore_form.reset();
        if (identity == state.library.identity()) return false;
        state.status = kLibraryFolderChanged;
        return true;
    }
};

}  // namespace

// Finishes whichever background job is done, not just a replay. It returns at once when there is
// no job or it is still running, so it can be called repeatedly.
void apply_variation_replay(AppState& state) {
    if (!state.background_job || !state.background_job->is_finished()) return;
    auto finished = std::move(*state.background_job).join();
    // The slot, the kind and the queued values are all emptied before the outcome is handled, so
    // the next job cannot inherit them, even when this one failed.
    state.background_job.reset();
    const std::string_view kind = std::exchange(state.background_job_kind, std::string_view());
    std::optional<sound_design::Metadata> written = std::exchange(state.queued_metadata, std::nullopt);
    std::optional<synth::Digest> captured = std::exchange(state.queued_capture, std::nullopt);
    if (!finished) {
        drop_expected_forms(state);
        // The "design" job's failure is a design result; any other job's is a plain status.
        if (kind == "design") {
            settle_design(state, fail(std::move(finished.error())));
        } else {
            state.status = std::move(finished.error());
        }
        return;
    }
    std::visit(Complete{state, std::move(written), captured}, *finished);
}

}  // namespace orrin::vale::app
