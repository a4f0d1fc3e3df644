/*
 * Saves, opens, exports, undoes and replaces the sound being edited, all through AppState. To open
 * a sound, a complete EditSession is built first, and only then does install_sound swap the
 * session and file binding and reset the panels, so a failure keeps the old sound. Changes to the
 * current design go through the session's history and are then published if live. An open request
 * that meets unsaved changes waits in pending_open. Results reach the user through the status
 * text.
 */
#include "orrin/vale/state/documents.hpp"

#include <algorithm>
#include <optional>
#include <utility>

#include "orrin/service/preview/audition_export.hpp"
#include "orrin/sound_design/edit/palette.hpp"
#include "orrin/sound_design/library/current/document.hpp"
#include "orrin/sound_design/variation/replay/restore.hpp"
#include "orrin/synth/modular/patch/patch_json.hpp"
#include "orrin/synth/modular/presets/presets.hpp"
#include "orrin/vale/state/design_commit.hpp"
#include "orrin/vale/state/library.hpp"
#include "orrin/vale/state/sources.hpp"

namespace orrin::vale::app {

// Custom effects or a bound preset decide the format whatever the path says: a sound with custom
// effects saved to "a.bnpatch" is still written as a preset. The extension counts only when
// neither applies.
bool saves_as_preset(const service::SoundFileState& binding, const sound_design::SoundDocument& sound,
                     const std::filesystem::path& path) {
    if (sound.custom_effects()) return true;
    return binding.document.has_value() || path.extension() == ".bnpreset";
}

// Uses the same two conditions as saves_as_preset, so the suggested extension agrees with the
// format that will be written.
std::string_view default_sound_name(const service::SoundFileState& binding, const sound_design::SoundDocument& sound) {
    return sound.custom_effects() || binding.document ? "sound.bnpreset" : "sound.bnpatch";
}

bool save_current_sound(AppState& state, const std::filesystem::path& path) {
    const sound_design::SoundDocument& current = state.edit.current();
    // A copy, put back only after the file is written, so a failed save leaves the bound file and
    // preset as they were.
    service::SoundFileState binding = state.sound_file;
    // The bound preset keeps its metadata and recipe but takes the design as it is now.
    if (binding.document) {
        const sound_design::PresetDocument& bound = *binding.document;
        // The recipe is tried first, and the creation record is used only when there is no recipe.
        // A preset with neither is rebuilt from its metadata and the current design.
        auto refreshed = bound.recipe()
                             ? sound_design::PresetDocument::with_recipe(bound.metadata(), current, *bound.recipe())
                         : bound.creation()
                             ? sound_design::PresetDocument::with_creation(bound.metadata(), current, *bound.creation())
                             : sound_design::PresetDocument::create(bound.metadata(), current);
        if (!refreshed) {
            state.status = orrin::error_message(refreshed.error());
            return false;
        }
        binding.document = std::move(*refreshed);
    }
    const service::SoundToSave sound{current, saves_as_preset(binding, current, path)};
    if (auto saved = service::save_sound_file(binding, path, sound); !saved) {
        state.status = orrin::error_message(saved.error());
        return false;
    }
    state.sound_file = std::move(binding);
    // Comes after the successful write because design_saved compares against the saved design;
    // marking earlier would let a later open discard unsaved work.
    state.edit.mark_saved();
    state.status = "Saved " + path.string();
    return true;
}

const ulvar::shell::FileDialogFilter& sound_filter() {
    // Static, so the returned reference stays valid after the call.
    static const ulvar::shell::FileDialogFilter filter{"Brenik sound", {"bnpreset", "bnpatch", "json"}};
    return filter;
}

namespace {

// The chosen path; nothing when cancelled, or unavailable with the status set.
std::optional<std::filesystem::path> ask_save_path(AppState& state, const ulvar::shell::SaveFileRequest& request) {
    auto answer = state.file_dialogs->save_file(request);
    if (!answer) {
        state.status = answer.error().message();
        return std::nullopt;
    }
    // The outer value tells whether the dialog worked, the inner one whether a path was chosen.
    // Cancelling leaves the status untouched.
    if (!*answer) return std::nullopt;
    return std::filesystem::path(**answer);
}

}  // namespace

// A sound without a bound path asks for one even when ask is false. The result is false for a
// cancelled dialog as well as for a failed save, so callers cannot tell the two apart from it.
bool save_sound(AppState& state, bool ask) {
    std::optional<std::filesystem::path> path;
    if (!ask && state.sound_file.path) {
        path = *state.sound_file.path;
    } else {
        path = ask_save_path(
            state,
            {"Save sound", {sound_filter()}, std::string(default_sound_name(state.sound_file, state.edit.current()))});
    }
    return path && save_current_sound(state, *path);
}

void export_preview(AppState& state) {
    // One export at a time; tested before the dialog so that the user is not asked for a path that
    // would go unused.
    if (state.preview_job) return;
    const auto path = ask_save_path(state, {"Export preview", {{"WAV", {"wav"}}}, "preview.wav"});
    if (!path) return;
    state.preview_job =
        service::spawn_preview_export(state.engine.job_starter, *path, state.edit.current(), state.preview_rate);
    state.status = "Rendering preview in the background";
}

namespace {

bool step_design(AppState& state, bool forward) {
    // The target design is looked up and admitted before the history moves, so a refusal leaves
    // the session where it was. With no entry, admission is skipped and undo() or redo() decides.
    const auto entry = forward ? state.edit.redo_entry() : state.edit.undo_entry();
    if (entry) {
        if (auto admitted = admit_design_change(state, *entry); !admitted) {
            state.status = admitted.error().message();
            return false;
        }
    }
    if (!(forward ? state.edit.redo() : state.edit.undo())) return false;
    publish_if_live(state);
    state.status = forward ? kRedoApplied : kUndoApplied;
    return true;
}

// Prepares the factory sound step by step and returns at the first error, so the commit is reached
// only when compiling, digesting and the correspondence check have succeeded.
Result<bool, sound_design::AuthoringError> commit_factory_sound(AppState& state, std::uint8_t index) {
    const std::string label = "Load " + std::string(factory_sound_name(index));
    const synth::Patch patch =
        sound_design::current_factory_document(static_cast<sound_design::FactorySound>(index), std::nullopt);
    ORRIN_ASSIGN_OR_RETURN(auto program, sound_design::compile_sound_patch(patch, state.edit.allocation_history()));
    // The digest pairs the program with pass-through effects, so the effects of the sound being
    // replaced take no part in it.
    ORRIN_ASSIGN_OR_RETURN(const auto document,
                           sound_design::document_digest(std::move(program), fx::EffectDocument::pass_through()));
    ORRIN_ASSIGN_OR_RETURN(auto restored, sound_design::check_replay_correspondence(state.edit.begin(label), document));
    return commit_prepared_design(state, std::move(restored).into_document());
}

}  // namespace

bool undo_design(AppState& state) { return step_design(state, false); }
bool redo_design(AppState& state) { return step_design(state, true); }

void load_factory_sound(AppState& state, std::uint8_t index) {
    // Guards the cast to FactorySound in commit_factory_sound; an index equal to the count is
    // already out of range and is ignored without a message.
    if (index >= sound_design::kFactorySoundCount) return;
    const auto committed = commit_factory_sound(state, index);
    if (!committed) {
        state.status = committed.error().message();
        return;
    }
    // Another sound: its modules are arranged afresh and fitted into view.
    state.panels.sound_view.graph = {};
    refresh_after_design_change(state);
    publish_if_live(state);
    state.status = std::string(factory_sound_name(index)) + std::string(kUndoReturns);
}

synth::Patch new_sound_patch() {
    // Starts from a complete preset, so fields not set below keep its values, while its nodes,
    // cables and macros are replaced.
    synth::Patch patch = synth::presets::warm_poly();
    patch.name = "Untitled";
    synth::NodeSpec oscillator;
    oscillator.id = synth::NodeId{1};
    oscillator.kind = synth::NodeKind::oscillator(synth::OscillatorWaveform::Sine);
    oscillator.oscillator_phase_law = synth::AccuracyLaw{1};
    oscillator.oscillator_tuning_law = synth::PrecisionLaw{1};
    oscillator.oscillator_precision = synth::Numerics{1};
    synth::NodeSpec output;
    output.id = synth::NodeId{2};
    output.kind = synth::NodeKind(synth::NodeKindCode::Output);
    patch.nodes = {oscillator, output};
    // The ids must agree with the nodes above: port 0 of oscillator 1 feeds port 0 of output 2,
    // and patch.output names node 2 as well.
    patch.cables = {synth::Cable{synth::Endpoint{synth::NodeId{1}, 0}, synth::Endpoint{synth::NodeId{2}, 0}}};
    patch.macros.clear();
    patch.output = synth::NodeId{2};
    patch.signal_precision = synth::PrecisionLaw{1};
    patch.parameter_precision = synth::ParameterPrecision{1};
    patch.voice_envelope_law = synth::AccuracyLaw{1};
    // Raises a lower version and keeps a higher one: 40 would become 45, while 47 would stay 47.
    patch.schema_version = std::max<std::uint32_t>(patch.schema_version, 45);
    return sound_design::to_binary64_mappings(sound_design::to_binary64_values(std::move(patch)));
}

namespace {

// What the panels derived from the old design starts afresh; the windows
// that show them stay as they are.
void reset_design_panels(AppState& state) {
    SoundViewPanels& view = state.panels.sound_view;
    view.graph = {};  // its canvas fits the new design into view
    // Assigning an empty value would also close the editor, so its open flag is carried across the
    // reset. The tuning panel below gets the same treatment.
    const bool macro_editor = view.macros.editor_open;
    view.macros = {};
    view.macros.editor_open = macro_editor;
    view.output_effects = {};
    state.panels.variations = {};
    // Without this, save_to_library could still capture a candidate generated from the previous
    // sound.
    state.variation_batch.reset();
    state.variation_replay.reset();
    const bool tuning = state.panels.tuning.open;
    state.panels.tuning = {};
    state.panels.tuning.open = tuning;
}

// The new session and binding replace the old; nothing of the old sound
// keeps sounding or stays in the panels.
void install_sound(AppState& state, sound_design::EditSession session, service::SoundFileState binding) {
    // The session goes in first because the refresh and the audio publication below read
    // state.edit and must see the new design.
    state.edit = std::move(session);
    state.sound_file = std::move(binding);
    reset_design_panels(state);
    state.windows.document_open = false;
    refresh_after_design_change(state);
    state.session().stop_audio(design_publication(state.edit), state.edit.revision());
    // Forgets computer keys held during the swap, so they do not carry over to the new sound.
    state.panels.piano.computer_keys.clear();
}

// A refused file keeps the sound; the text names the file and the reason.
Status<std::string> open_file(AppState& state, const std::string& path) {
    const auto refused = [&](std::string_view reason) {
        return orrin::fail("Could not open " + path + ": " + std::string(reason));
    };
    // Reading the file and building the session can both fail, so both finish before install_sound
    // touches the state.
    auto opened = service::open_sound_file(path, state.engine.history);
    if (!opened) return refused(opened.error().message());
    auto session =
        sound_design::EditSession::open_with_history(std::move(opened->loaded.sound), kHistoryDepth, kHistoryBudget,
                                                     sound_design::IdentityReservations::fresh(), state.engine.history);
    if (!session) return refused(session.error().message());
    // The path is passed without a move because the status line below still reads it.
    install_sound(state, std::move(*session), {opened->path, std::move(opened->loaded.document)});
    state.status = "Opened " + opened->path;
    return {};
}

Status<std::string> open_sound(AppState& state, const startup::OpenSound& request) {
    // An empty path asks for a new sound. Its binding is empty too, so the first save has to ask
    // where to write. The library part of the request is not looked at in this branch.
    if (request.path.empty()) {
        auto session =
            sound_design::EditSession::open(new_sound_patch(), kHistoryDepth, kHistoryBudget,
                                            sound_design::IdentityReservations::fresh(), state.engine.history);
        if (!session) return orrin::fail(session.error().message());
        install_sound(state, std::move(*session), {});
        state.status = kNewSoundCreated;
        return {};
    }
    ORRIN_TRY(open_file(state, request.path));
    // The sound is already open by now, so a refused library folder only replaces the status text
    // and the call still succeeds.
    if (request.library) {
        if (auto refused = open_library_folder(state, *request.library)) state.status = std::move(*refused);
    }
    return {};
}

// Compares digests and not edit counts, so a design brought back to its saved form, for example by
// undo, counts as saved.
bool design_saved(const AppState& state) { return state.edit.current().digest() == state.edit.saved().digest(); }

}  // namespace

void open_sound_or_new(AppState& state, const startup::OpenSound& request) {
    if (auto opened = open_sound(state, request); !opened) state.status = opened.error();
}

void request_open_sound(AppState& state, startup::OpenSound request) {
    if (design_saved(state)) {
        open_sound_or_new(state, request);
        return;
    }
    // Only held here, with the current sound left alone. A second request made in the meantime
    // replaces the first.
    state.pending_open = std::move(request);
}

// Unlike request_open_sound, this never leaves a request waiting: unsaved changes are an immediate
// error for the caller.
Status<std::string> open_sound_path_now(AppState& state, const std::string& path) {
    if (!design_saved(state)) return orrin::fail(std::string(kSaveOrDiscardFirst));
    return open_file(state, path);
}

void apply_document_text(AppState& state) {
    auto patch = synth::parse_patch_json(state.document_text);
    if (!patch) {
        state.status = orrin::error_message(patch.error());
        return;
    }
    // The macros return from the enclosing function on error. The lambda gives them a Result to
    // return, so the errors meet in the one check below.
    const auto applied = [&]() -> Result<bool, sound_design::AuthoringError> {
        ORRIN_ASSIGN_OR_RETURN(auto prepared,
                               state.edit.begin(kApplySourceCircuit, std::nullopt).replace_patch(*patch));
        // A prepared edit the session no longer accepts is refused before admission is asked.
        // Admission is skipped when the edit yields no document, and the commit comes last, so an
        // earlier failure changes no design.
        if (!state.edit.accepts(prepared)) return orrin::fail(sound_design::AuthoringError::stale());
        if (const auto next = prepared.document()) ORRIN_TRY(admit_design_change(state, *next));
        return state.edit.commit(std::move(prepared));
    }();
    if (!applied) {
        state.status = orrin::error_message(applied.error());
        return;
    }
    publish_if_live(state);
    state.status = kSourceCircuitApplied;
}

void refresh_document_text(AppState& state) {
    auto text = synth::patch_to_json(state.edit.current().patch()->document);
    if (!text) {
        state.status = orrin::error_message(text.error());
        return;
    }
    // Reached only on success, so a failed conversion keeps the text that was there.
    state.document_text = std::move(*text);
}

}  // namespace orrin::vale::app
