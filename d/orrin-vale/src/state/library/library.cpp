/*
 * Carries out library actions: they check whether they may run, ask for a path where one is
 * needed, and mostly end by queueing one background job. A Refusal is a text for the user; an
 * empty one means there is nothing to report, which includes a cancelled dialog. Jobs start only
 * in queue_library_operation, which refuses while another background job is held. Work on an
 * existing preset carries the identity and digest of the selected entry, and
 * selected_library_entry refuses if the listing has changed since the selection.
 */
#include "orrin/vale/state/library.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <type_traits>
#include <utility>
#include <variant>

#include "orrin/base/assert.hpp"
#include "orrin/sound_design/preset/recipe/saved_variation.hpp"
#include "orrin/vale/state/sources.hpp"
#include "orrin/vale/state/variations.hpp"

namespace orrin::vale::app {

namespace op = service::library_op;

namespace {

using Refusal = std::optional<std::string>;

Refusal preparation_guard(const AppState& state) {
    if (state.background_job) return std::string(kWaitForDesignPreparation);
    return std::nullopt;
}

// A refusal for pending edits also shows the window that holds them.
Refusal metadata_guard(AppState& state) {
    if (!state.panels.sound_metadata.dirty) return std::nullopt;
    state.panels.sound_metadata.window_open = true;
    return std::string(kMetadataEditsPending);
}

const std::string& design_name(const AppState& state) { return state.edit.current().patch()->document.name; }

// Any nonzero kind becomes true, the same rule SelectLibraryEntry uses, so both look entries up
// alike. A missing selection would give an empty name, so callers test for one first.
infra::PresetFileIdentity selection_key(const SoundMetadataForm& form) {
    return {form.selection.value_or(std::string()), form.selection_kind != 0};
}

ulvar::shell::FileDialogFilter preset_filter() { return {"Brenik preset", {"bnpreset"}}; }

// The chosen path; nothing when cancelled, or unavailable with the status set.
template <class Request>
std::optional<std::string> ask(AppState& state, const Request& request) {
    // Both dialogs give the same answer type, and the request type picks between them at compile
    // time. The lambda is needed because the answer is initialised from whichever branch is kept.
    ulvar::shell::FileDialogAnswer answer = [&] {
        if constexpr (std::is_same_v<Request, ulvar::shell::SaveFileRequest>) {
            return state.file_dialogs->save_file(request);
        } else {
            return state.file_dialogs->open_file(request);
        }
    }();
    if (!answer) {
        state.status = answer.error().message();
        return std::nullopt;
    }
    // Passes on the inner optional, so a cancelled dialog comes back empty with the status
    // unchanged.
    return std::move(*answer);
}

// Algorithm 1 of saving to the library: the current design, or the selected
// candidate with its recipe.
Refusal save_to_library(AppState& state, bool candidate) {
    // Asked here although queueing asks again, so no candidate is rebuilt for a job that could not
    // start. Unsaved metadata edits do not block this, since the form's contents are what gets
    // saved.
    if (auto refused = preparation_guard(state)) return refused;
    auto metadata = state.panels.sound_metadata.to_metadata();
    if (!metadata) return std::move(metadata).error();
    if (!candidate) {
        auto refused = queue_library_operation(state, op::Capture{*metadata, state.edit.current(), std::nullopt});
        // Once the library holds this design, it counts as saved.
        if (!refused) state.queued_capture = state.edit.current().digest();
        return refused;
    }
    if (!state.variation_batch) return std::string(kGenerateCandidatesFirst);
    auto applied = sound_design::apply_variation_candidate(*state.variation_batch, state.panels.variations.selected);
    if (!applied) return error_message(applied.error());
    auto recipe = sound_design::build_variation_recipe(*applied);
    if (!recipe) return error_message(recipe.error());
    // Leaves queued_capture alone: a candidate is not the design being edited, so storing it must
    // not count that design as saved.
    return queue_library_operation(state, op::Capture{*metadata, applied->document, std::move(*recipe)});
}

// Algorithm 2: the selected preset's recipe baseline, restored in the background.
Refusal restore_preset_recipe(AppState& state) {
    if (auto refused = metadata_guard(state)) return refused;
    if (auto refused = preparation_guard(state)) return refused;
    auto entry = selected_library_entry(state);
    if (!entry) return std::move(entry).error();
    if (entry->identity.in_trash) return std::string(kRestoreBeforeRecipe);
    // A missing folder is reported before the variation controls are synchronised, so this refusal
    // does not touch them.
    if (auto folder = state.library.folder(); !folder) return folder.error().message();
    sync_variation_controls(state);
    // Taken before the job is queued but kept only once queueing succeeds, so a refused request
    // does not replace the form an earlier restore expects.
    const VariationFormSnapshot form = state.panels.variations.snapshot(state.preview_rate);
    if (auto refused = queue_library_operation(
            state, op::RestoreVariation{entry->identity, entry->digest, state.edit.begin(kRestoreRecipeLabel)})) {
        return refused;
    }
    state.expected_restore_form = form;
    return std::nullopt;
}

// Visitor with one overload for each library action. The returned text, if any, becomes the status
// in apply_library_action.
struct LibraryAction {
    AppState& state;

    Refusal operator()(actions::ChooseLibraryFolder) {
        // Both guards run before the dialog, so the user does not pick a folder that would then be
        // refused. The import and export actions follow the same order.
        if (auto refused = preparation_guard(state)) return refused;
        if (auto refused = metadata_guard(state)) return refused;
        auto path = ask(state, ulvar::shell::OpenFileRequest{std::string(kChooseLibraryFolderTitle), {}, true});
        if (!path) return std::nullopt;
        return open_library_folder(state, std::move(*path));
    }
    Refusal operator()(actions::RefreshLibrary) {
        // The check for a running job is left to queue_library_operation, since no dialog comes
        // before it.
        if (auto refused = metadata_guard(state)) return refused;
        return queue_library_operation(state, op::Refresh{});
    }
    Refusal operator()(actions::SelectLibraryEntry& select) {
        if (auto refused = preparation_guard(state)) return refused;
        if (auto refused = metadata_guard(state)) return refused;
        auto entry = state.library.find_entry({select.file_name, select.kind != 0});
        if (!entry) return entry.error().message();
        state.panels.sound_metadata.load(*entry);
        return std::nullopt;
    }
    Refusal operator()(actions::SaveCurrentSoundToLibrary) { return save_to_library(state, false); }
    Refusal operator()(actions::SaveCandidateToLibrary) { return save_to_library(state, true); }
    Refusal operator()(actions::SaveLibraryMetadata) {
        // There is no metadata guard here because the pending edits are exactly what this action
        // writes. The selection must still match the listing.
        auto entry = selected_library_entry(state);
        if (!entry) return std::move(entry).error();
        auto metadata = state.panels.sound_metadata.to_metadata();
        if (!metadata) return std::move(metadata).error();
        return queue_library_operation(state, op::SaveMetadata{entry->identity, entry->digest, std::move(*metadata)});
    }
    Refusal operator()(actions::ApplyLibrarySound) {
        if (auto refused = metadata_guard(state)) return refused;
        auto entry = selected_library_entry(state);
        if (!entry) return std::move(entry).error();
        // A trashed preset has to be restored before it can be applied; restore_preset_recipe has
        // the same rule.
        if (entry->identity.in_trash) return std::string(kRestoreBeforeApplying);
        return queue_library_operation(
            state, op::Load{entry->identity, entry->digest, state.edit.begin(kApplyLibrarySoundLabel)});
    }
    Refusal operator()(actions::ExportLibraryPreview) {
        if (auto refused = preparation_guard(state)) return refused;
        if (auto refused = metadata_guard(state)) return refused;
        auto path =
            ask(state, ulvar::shell::SaveFileRequest{"Export preview", {{"WAV", {"wav"}}}, "preset-preview.wav"});
        if (!path) return std::nullopt;
        // True queues an audition file at the preview rate; ExportPreset makes the same call with
        // false to write out the preset itself.
        return queue_library_name_operation(state, std::move(*path), true);
    }
    Refusal operator()(actions::RestorePresetRecipe) { return restore_preset_recipe(state); }
    Refusal operator()(actions::ImportPreset) {
        if (auto refused = preparation_guard(state)) return refused;
        if (auto refused = metadata_guard(state)) return refused;
        auto path = ask(state, ulvar::shell::OpenFileRequest{"Import preset", {preset_filter()}, false});
        if (!path) return std::nullopt;
        return queue_preset_import(state, std::move(*path));
    }
    Refusal operator()(actions::ExportPreset) {
        if (auto refused = preparation_guard(state)) return refused;
        if (auto refused = metadata_guard(state)) return refused;
        auto path = ask(state, ulvar::shell::SaveFileRequest{"Export preset", {preset_filter()}, "sound.bnpreset"});
        if (!path) return std::nullopt;
        return queue_library_name_operation(state, std::move(*path), false);
    }
    Refusal operator()(actions::MoveLibrarySound) {
        if (auto refused = metadata_guard(state)) return refused;
        auto entry = selected_library_entry(state);
        if (!entry) return std::move(entry).error();
        // The same operation serves both directions, so unlike applying, this accepts an entry
        // that is in the trash.
        return queue_library_operation(state, op::TrashOrRestore{entry->identity, entry->digest});
    }
    Refusal operator()(actions::DiscardLibraryEdits) {
        // Pending edits are not guarded, because dropping them is the purpose.
        if (auto refused = preparation_guard(state)) return refused;
        SoundMetadataForm& form = state.panels.sound_metadata;
        // A missing selection is expressed as a lookup error, so both arms have one type. No
        // selection and a vanished preset then end alike, with the form reset to the name of the
        // current design.
        auto entry = form.selection ? state.library.find_entry(selection_key(form))
                                    : Result<infra::PresetEntry, infra::StoreError>(
                                          fail(infra::StoreError::of(infra::StoreError::Kind::NoSuchPreset)));
        if (entry) {
            form.load(*entry);
        } else {
            form.reset_with_name(design_name(state));
        }
        return std::nullopt;
    }
    Refusal operator()(actions::NewLibraryEntry) {
        if (auto refused = preparation_guard(state)) return refused;
        if (auto refused = metadata_guard(state)) return refused;
        // Only the form changes and no job is queued; the entry comes into being when the sound is
        // saved to the library.
        state.panels.sound_metadata.reset_with_name(design_name(state));
        return std::nullopt;
    }
    // Catches the actions that have no overload above. For a listed action both would match
    // equally well, and C++ then prefers the overload that is not a template, so this one is
    // reached only when a foreign action is passed in.
    template <class Other>
    Refusal operator()(Other&) {
        stop("internal error: entered unreachable code: library action owner");
    }
};

}  // namespace

std::optional<std::string> queue_library_operation(AppState& state, LibraryWork work) {
    // Repeated here for callers that did not ask first. The state is altered only after this and
    // the folder check, so a refusal leaves it as it was.
    if (auto refused = preparation_guard(state)) return refused;
    auto folder = state.library.folder();
    if (!folder) return folder.error().message();
    // Copied out before work is moved into the operation below. For operations other than Capture
    // and SaveMetadata it stays empty, which also clears queued_metadata left by an earlier job.
    std::optional<sound_design::Metadata> written;
    if (const auto* capture = std::get_if<op::Capture>(&work)) written = capture->metadata;
    if (const auto* save = std::get_if<op::SaveMetadata>(&work)) written = save->metadata;
    service::LibraryOperation operation{
        service::LibraryContext{std::move(*folder), state.library.identity(), state.edit.allocation_history()},
        std::move(work)};
    state.background_job.emplace(service::spawn_library_job(state.engine.job_starter, std::move(operation)));
    state.background_job_kind = "library";
    state.queued_metadata = std::move(written);
    state.status = kPreparingLibraryOperation;
    return std::nullopt;
}

Result<infra::PresetEntry, std::string> selected_library_entry(const AppState& state) {
    const SoundMetadataForm& form = state.panels.sound_metadata;
    if (!form.selection) return fail(std::string(kChoosePresetFirst));
    // A selection can be set without its entry having been loaded into the form; there is then no
    // digest to compare, so the user is asked to select again.
    if (!form.selection_loaded) return fail(std::string(kSelectPresetAgain));
    auto entry = state.library.find_entry(selection_key(form));
    if (!entry) return fail(entry.error().message());
    // The name may still exist with other contents. Comparing digests keeps an action from running
    // on a preset that differs from the one the form shows.
    if (entry->digest != form.selection_digest) return fail(std::string(kPresetChanged));
    return std::move(*entry);
}

std::optional<std::string> open_library_folder(AppState& state, std::string path) {
    if (auto refused = preparation_guard(state)) return refused;
    if (auto refused = metadata_guard(state)) return refused;
    // The form is reset only after the folder is accepted, so a bad path keeps the current
    // selection. The refresh queued last reads the new folder in the background.
    if (auto opened = state.library.set_folder(std::move(path)); !opened) return opened.error().message();
    state.panels.sound_metadata.reset_with_name(design_name(state));
    return queue_library_operation(state, op::Refresh{});
}

// The path has already been chosen; the selection is checked again because the listing may have
// changed while the dialog was open.
std::optional<std::string> queue_library_name_operation(AppState& state, std::string path, bool preview) {
    if (auto refused = metadata_guard(state)) return refused;
    auto entry = selected_library_entry(state);
    if (!entry) return std::move(entry).error();
    if (preview) {
        return queue_library_operation(
            state, op::Audition{entry->identity, entry->digest, std::move(path), state.preview_rate});
    }
    return queue_library_operation(state, op::Export{entry->identity, entry->digest, std::move(path)});
}

std::optional<std::string> queue_preset_import(AppState& state, std::string path) {
    if (auto refused = metadata_guard(state)) return refused;
    return queue_library_operation(state, op::Import{std::move(path)});
}

// Expects a library action, since any other ends in stop(). The status is written here only for a
// refusal, so text set by a queued job or a failed dialog stays.
void apply_library_action(AppState& state, AppAction& action) {
    if (auto refused = std::visit(LibraryAction{state}, action)) state.status = std::move(*refused);
}

namespace {

// Each missing folder of `path` is made owner-only: other users must not
// plant presets that this user's library compiles. Failures are left to the
// open that follows.
void create_private_folders(const std::filesystem::path& path) {
    // Grows one part at a time, so "/a/b/c" tries "/a", "/a/b" and "/a/b/c". mkdir fails on a
    // folder that already exists and leaves its permissions alone.
    std::filesystem::path prefix;
    for (const auto& part : path) {
        prefix /= part;
        // Skips the root, which is not ours to create, and the empty last part that a trailing
        // slash produces.
        if (part == prefix.root_path() || part.empty()) continue;
        (void)::mkdir(prefix.c_str(), 0700);
    }
}

}  // namespace

void set_default_library_folder(AppState& state, const std::filesystem::path& folder) {
    // A folder that is already set wins; the default never replaces it.
    if (state.library.folder()) return;
    create_private_folders(folder);
    if (!state.library.set_folder(folder.string())) return;
    // Read directly and not through a background job, so the listing is there when this returns.
    // Failures end the setup without a message.
    auto listing = infra::PresetLibrary::open(folder.string());
    if (!listing) return;
    // The identity is read after set_folder, so the listing is filed under the folder just set.
    state.library.replace_listing(state.library.identity(), std::move(*listing));
}

}  // namespace orrin::vale::app
