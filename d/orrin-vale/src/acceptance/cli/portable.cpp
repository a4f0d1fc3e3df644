/*
 * Takes one preset through two separate editor sessions and later replays the results from disk.
 * The first session opens, edits, saves and undoes; the second imports the preset into a library,
 * renames it, exports it, tries to restore its recipe, applies its sound and recovers it from the
 * trash. Throughout, the recipe's raw text must survive unchanged even though this program refuses
 * to carry it out. Create then renders the source and edited sounds and writes a record of
 * digests, which replay needs in order to check the stored files and render both sounds afresh.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "orrin/codec/audio/wav.hpp"
#include "orrin/fx/graph/document_json.hpp"
#include "orrin/json/document.hpp"
#include "orrin/service/cli/output.hpp"
#include "orrin/service/performance/sound_files.hpp"
#include "orrin/service/preview/audition.hpp"
#include "orrin/service/preview/replay_preview.hpp"
#include "orrin/service/timed_input/digest.hpp"
#include "orrin/sound_design/preset/recipe/kinds.hpp"
#include "orrin/sound_design/preset/recipe/saved_variation.hpp"
#include "orrin/sound_design/variation/replay/restore.hpp"
#include "orrin/synth/modular/parameter/parameter_catalog.hpp"
#include "orrin/synth/modular/patch/patch_json.hpp"
#include "orrin/synth/modular/presets/presets.hpp"
#include "orrin/vale/acceptance/acceptance_portable.hpp"
#include "orrin/vale/acceptance/acceptance_ui.hpp"
#include "orrin/vale/acceptance/acceptance_variations.hpp"
#include "orrin/vale/state/documents.hpp"
#include "orrin/vale/state/library.hpp"
#include "orrin/vale/state/sound_metadata_form.hpp"
#include "orrin/vale/state/variations.hpp"

namespace orrin::vale::app {

namespace fs = std::filesystem;
namespace catalog = synth::parameter_catalog;
using service::BoxedError;

namespace {

constexpr ulvar::gui::Vec2 kPortableScreen{1000.0f, 650.0f};
constexpr std::string_view kEditedName = "Edited portable circuit";
// The text is typed into the widget and the value below is what must be stored. 37.25 is 149/4,
// which binary floating point holds exactly, so the equality test on the stored value is not upset
// by rounding.
constexpr std::string_view kFineText = "37.25";
constexpr double kFineValue = 37.25;
constexpr std::string_view kRenamedTitle = "Renamed portable sound";

AcceptanceStatus portable_refusal(std::optional<std::string> refused) {
    if (refused) return fail(BoxedError::text(std::move(*refused)));
    return {};
}

BoxedError portable_json_error(const json::Error& e) { return service::kind_error("Json", e.message()); }

BoxedError portable_preset_error(const sound_design::PresetError& e) { return BoxedError::text(e.message()); }

// Serves the error types that orrin::error_message accepts. Callers name the type explicitly, as
// in portable_text_error<synth::PatchError>.
template <class E>
BoxedError portable_text_error(const E& e) {
    return BoxedError::text(orrin::error_message(e));
}

Result<std::string, BoxedError> portable_patch_json(const synth::Patch& patch) {
    ORRIN_ASSIGN_OR_RETURN_WITH(std::string text, synth::patch_to_json(patch), portable_text_error<synth::PatchError>);
    return text;
}

Result<std::string, BoxedError> portable_effects_json(const sound_design::SoundDocument& sound) {
    ORRIN_ASSIGN_OR_RETURN_WITH(std::string text, fx::effect_document_to_json(*sound.effects()),
                                portable_text_error<fx::EffectGraphError>);
    return text;
}

const synth::Patch& portable_design(const AppState& state) { return state.edit.current().patch()->document; }

AcceptanceStatus portable_save(AppState& state, const fs::path& path) {
    // The save reports success as a bool and leaves its reason in state.status, so the status has
    // to be read before another action replaces it.
    if (!save_current_sound(state, path)) return fail(BoxedError::text(state.status));
    return {};
}

// The editor's open, refused while the design has unsaved changes.
AcceptanceStatus portable_open(AppState& state, const fs::path& path) {
    ORRIN_TRY_WITH(open_sound_path_now(state, path.string()), BoxedError::text);
    return {};
}

// The raw bytes stay beside the decoded document because digests, the copy in the run's folder and
// a later second decode all need the file exactly as it was read.
struct ReadPreset {
    std::string bytes;
    sound_design::PresetDocument document;
    AuthoringRecipe recipe;
};

// A file the run wrote, read back: no authoring recipe reads as an empty
// one, which equals no recipe the source can have.
Result<ReadPreset, BoxedError> read_preset(const fs::path& path, bool source) {
    ORRIN_ASSIGN_OR_RETURN(std::string bytes, read_acceptance_file(path, kPresetArtifactCap));
    // The source's recipe first: the codec refuses a file with both members in its own words.
    auto recipe = authoring_recipe_of(bytes);
    if (source) ORRIN_TRY(std::move(recipe));  // on success `recipe` is left as it was
    ORRIN_ASSIGN_OR_RETURN_WITH(sound_design::PresetDocument document, sound_design::decode_preset(bytes),
                                portable_preset_error);
    // With source set, a failed recipe has already returned, so the empty fallback is reached only
    // for files read back. There it makes the caller's comparison with the source recipe fail,
    // which reports the loss in the caller's own words.
    return ReadPreset{std::move(bytes), std::move(document), recipe ? std::move(*recipe) : AuthoringRecipe{}};
}

// Matching text alone is not enough: an edit followed by its opposite gives the same patch but
// leaves two entries in the undo history. A patch that cannot be serialised counts as not
// pristine.
bool pristine_against(const AppState& state, std::string_view baseline) {
    const auto now = synth::patch_to_json(portable_design(state));
    return now && *now == baseline && state.edit.is_at_savepoint() && state.edit.undo_history().empty();
}

// The edited design as it stood after the menu save. The two texts are compared with the file
// saved next, and the sound is rendered at the end of the run as the second output.
struct Snapshot {
    sound_design::SoundDocument sound;
    std::string patch;
    std::string effects;
};

// The first editor: open, widget edits, failed and plain saves, undo and redo.
Result<Snapshot, BoxedError> first_editor(const fs::path& dir, const ReadPreset& source) {
    AcceptanceUi driver = AcceptanceUi::create();
    driver.set_screen(kPortableScreen);
    AppState& state = driver.state();
    ORRIN_TRY(portable_open(state, dir / out::kSourcePreset));
    // Opening a file has to start a clean history. An entry left here would also upset the single
    // undo and redo tested further down.
    if (!state.edit.is_at_savepoint() || !state.edit.undo_history().empty()) {
        return fail(acceptance_error("open changed history"));
    }
    // Saving once before any edit separates what opening and saving lose from what the widget
    // edits lose.
    ORRIN_TRY(portable_save(state, dir / out::kOpenedPreset));
    ORRIN_ASSIGN_OR_RETURN(const ReadPreset opened, read_preset(dir / out::kOpenedPreset, false));
    if (opened.recipe != source.recipe) return fail(acceptance_error("opening/saving lost original recipe"));
    if (opened.document.metadata() != source.document.metadata()) {
        return fail(acceptance_error("open/save lost metadata"));
    }

    driver.settle();
    ORRIN_TRY(acceptance_step(driver.submit_text("patch-name", kEditedName)));
    const synth::ParameterId fine = *synth::ParameterId::parse("fine");
    const synth::NodeSpec* node = nullptr;
    // Takes the first node whose kind lists the parameter in the catalog, so the preset may hold
    // its nodes in any order but needs at least one such node.
    for (const synth::NodeSpec& n : portable_design(state).nodes) {
        if (catalog::descriptor(catalog::key_of(n.kind), fine) != nullptr) {
            node = &n;
            break;
        }
    }
    if (node == nullptr) return fail(acceptance_error("fixture needs a fine-tuning control"));
    // The id is copied because node points into the design as it was before the edit. Only the id
    // is carried across to the lookup that follows.
    const std::uint32_t id = node->id.value;
    ORRIN_TRY(acceptance_step(driver.open_graph_node(id)));
    // The filter narrows the parameter rows before the row is addressed. Its element name joins
    // node id and parameter, so node 4 gives "parameter:4:fine".
    state.panels.sound_view.graph.parameter_filter = "fine";
    driver.settle();
    ORRIN_TRY(acceptance_step(driver.submit_text("parameter:" + std::to_string(id) + ":fine", kFineText)));
    // The row's edit is prepared by the background job.
    ORRIN_TRY(acceptance_step(driver.wait_authoring_worker()));
    // The node is looked up again in the design that the background job left behind.
    const synth::NodeSpec* edited = nullptr;
    for (const synth::NodeSpec& n : portable_design(state).nodes) {
        if (n.id.value == id) edited = &n;
    }
    // A node that has gone and a parameter that was never set both end as an empty value, so one
    // test covers them and a wrong number.
    const auto stored = edited != nullptr ? edited->parameters.get(fine) : std::nullopt;
    if (!stored || stored->widened() != kFineValue) return fail(acceptance_error("physical widget did not commit"));
    if (state.edit.is_at_savepoint()) return fail(acceptance_error("edit did not dirty design"));

    // The save must fail for want of its folder, not land wherever a link leads.
    ORRIN_TRY(require_absent(dir / out::kMissingFolder));
    if (save_current_sound(state, dir / out::kMissingFolder / "failed.bnpreset")) {
        return fail(acceptance_error("bad save unexpectedly succeeded"));
    }
    // The design must still count as unsaved, or the edit could be lost without warning.
    if (state.edit.is_at_savepoint()) return fail(acceptance_error("failed save marked design saved"));
    // Save from the menu is given no path, so it uses the file the design is bound to. Had the
    // failed attempt moved that binding into the missing folder, this save would fail too and the
    // design would stay off its savepoint.
    ORRIN_TRY(acceptance_step(driver.click_element("menu-file")));
    ORRIN_TRY(acceptance_step(driver.click_element("save")));
    if (!state.edit.is_at_savepoint()) return fail(acceptance_error("failed save changed file binding"));

    ORRIN_ASSIGN_OR_RETURN(const std::string snapshot_patch, portable_patch_json(portable_design(state)));
    ORRIN_ASSIGN_OR_RETURN(const std::string snapshot_effects, portable_effects_json(state.edit.current()));
    // The copy is made now because the undo, redo and open below replace the current design, and
    // the driver itself is gone once the function returns.
    Snapshot snapshot{state.edit.current(), snapshot_patch, snapshot_effects};

    ORRIN_TRY(portable_save(state, dir / out::kEditedPreset));
    ORRIN_ASSIGN_OR_RETURN(const ReadPreset saved, read_preset(dir / out::kEditedPreset, false));
    if (saved.recipe != source.recipe) return fail(acceptance_error("physical edit/save lost original recipe"));
    if (saved.document.metadata() != source.document.metadata()) {
        return fail(acceptance_error("physical edit/save lost metadata"));
    }
    ORRIN_ASSIGN_OR_RETURN(const std::string saved_patch,
                           portable_patch_json(saved.document.sound().patch()->document));
    // Both sides come from the same serialiser, so a difference in the text is a difference in the
    // saved design. The effects are compared separately because the patch text does not stand for
    // them.
    if (saved_patch != snapshot.patch) return fail(acceptance_error("save lost edited control bits"));
    ORRIN_ASSIGN_OR_RETURN(const std::string saved_effects, portable_effects_json(saved.document.sound()));
    if (saved_effects != snapshot.effects) return fail(acceptance_error("save lost complete effects"));

    // The savepoint is a place in the history: one undo has to step off it and one redo has to
    // step back onto it.
    if (!undo_design(state) || state.edit.is_at_savepoint()) return fail(acceptance_error("undo lost saved state"));
    if (!redo_design(state) || !state.edit.is_at_savepoint()) return fail(acceptance_error("redo lost saved state"));

    // This patch file is opened straight after a preset that carried a recipe. The open is allowed
    // because the redo has put the design back on its savepoint. The result must read back as a
    // patch file, which shows that nothing of the earlier preset went along with it.
    ORRIN_TRY_WITH(service::write_patch_file(dir / out::kPlainPatch, synth::presets::warm_poly()),
                   service::box_sound_file_error);
    ORRIN_TRY(portable_open(state, dir / out::kPlainPatch));
    ORRIN_TRY(portable_save(state, dir / out::kPlainSaved));
    if (!service::read_patch_file(dir / out::kPlainSaved)) {
        return fail(acceptance_error("prior recipe leaked into a new source file"));
    }
    return snapshot;
}

// Counts the entries in and out of the trash and returns the last one outside it, which is the
// sole one when listed is 1. The result is null without a listing or when everything is in the
// trash. It points into the listing, so copy the entry before the library changes.
const infra::PresetEntry* only_entry(const AppState& state, std::size_t& listed, std::size_t& trashed) {
    listed = 0;
    trashed = 0;
    const infra::PresetEntry* found = nullptr;
    if (const auto& listing = state.library.listing()) {
        for (const infra::PresetEntry& entry : listing->entries) {
            if (entry.identity.in_trash) {
                ++trashed;
            } else {
                ++listed;
                found = &entry;
            }
        }
    }
    return found;
}

// Queues the export, waits for the worker and then reads the file. Reading before the wait could
// find it missing or half written.
Result<std::string, BoxedError> export_library_preset(AcceptanceUi& driver, const fs::path& path, bool preview) {
    ORRIN_TRY(portable_refusal(queue_library_name_operation(driver.state(), path.string(), preview)));
    ORRIN_TRY(acceptance_step(driver.wait_authoring_worker()));
    return read_acceptance_file(path, kPresetArtifactCap);
}

// Holds the status text left by the refused restoration. It stays empty for a creation recipe,
// where there is no button to press, and the record then shows null.
struct SecondEditorResult {
    std::optional<std::string> recipe_error;
};

// The second editor: the library import, rename, exports, the refused
// restoration, the applied sound, the trash and its recovery.
Result<SecondEditorResult, BoxedError> second_editor(const fs::path& dir, const ReadPreset& source,
                                                     std::uint32_t rate) {
    AcceptanceUi driver = AcceptanceUi::create();
    driver.set_screen(kPortableScreen);
    AppState& state = driver.state();
    // The untouched design of this session. Both the refused restoration and the single undo after
    // the apply must lead back to exactly this text.
    ORRIN_ASSIGN_OR_RETURN(const std::string baseline, portable_patch_json(portable_design(state)));

    // The library makes its folder: anything already there, a link too, is refused.
    ORRIN_TRY(require_absent(dir / out::kLibraryFolder));
    ORRIN_TRY(portable_refusal(open_library_folder(state, (dir / out::kLibraryFolder).string())));
    ORRIN_TRY(acceptance_step(driver.wait_authoring_worker()));
    ORRIN_TRY(portable_refusal(queue_preset_import(state, (dir / out::kSourcePreset).string())));
    ORRIN_TRY(acceptance_step(driver.wait_authoring_worker()));
    std::size_t listed = 0;
    std::size_t trashed = 0;
    const infra::PresetEntry* entry = only_entry(state, listed, trashed);
    if (listed != 1 || trashed != 0) return fail(acceptance_error("future recipe disappeared from catalogue"));
    // Copied out of the listing, because the rename and later library work can replace what the
    // pointer refers to.
    const infra::PresetEntry imported = *entry;

    SoundMetadataForm& form = state.panels.sound_metadata;
    form.window_open = true;
    driver.settle();
    // The import is expected to select its new entry by itself, so this is tested before the click
    // below could hide a missing selection.
    if (form.selection != imported.identity.file_name || form.selection_kind != 0) {
        return fail(acceptance_error("import not selected"));
    }
    ORRIN_TRY(acceptance_step(driver.click_element(library_entry_element_id(imported))));

    ORRIN_TRY(acceptance_step(driver.submit_text("library-title", kRenamedTitle)));
    ORRIN_TRY(acceptance_step(driver.click_element("library-save-metadata")));
    ORRIN_TRY(acceptance_step(driver.wait_authoring_worker()));
    // A form that is still dirty after the worker has ended means that the new title was not
    // stored.
    if (form.dirty) return fail(acceptance_error("metadata edit failed"));
    // The load below uses the form's digest, so there must be a selection and it must have
    // finished loading.
    if (!form.selection || !form.selection_loaded) return fail(acceptance_error("missing revision"));
    ORRIN_ASSIGN_OR_RETURN_WITH(const infra::PresetEntry renamed, selected_library_entry(state),
                                [](std::string e) { return BoxedError::text(std::move(e)); });
    ORRIN_ASSIGN_OR_RETURN_WITH(const std::string folder, state.library.folder(),
                                portable_text_error<infra::StoreError>);
    // Loads the renamed entry through the library and encodes it again, since the recipe is
    // extracted from bytes and not from the decoded document.
    ORRIN_ASSIGN_OR_RETURN_WITH(
        const sound_design::PresetDocument loaded,
        infra::PresetLibrary::load_preset(folder, renamed.identity, form.selection_digest, state.engine.history),
        portable_text_error<infra::StoreError>);
    ORRIN_ASSIGN_OR_RETURN_WITH(const std::string loaded_bytes, sound_design::encode_preset(loaded),
                                portable_preset_error);
    const auto loaded_recipe = authoring_recipe_of(loaded_bytes);
    if (!loaded_recipe || *loaded_recipe != source.recipe)
        return fail(acceptance_error("metadata edit changed original recipe"));

    // Set before the preview export, because that WAV is later compared byte for byte with one
    // written at the run's rate. It also has to come before the form snapshot, which takes the
    // rate as input.
    state.preview_rate = rate;
    ORRIN_TRY(export_library_preset(driver, dir / out::kLibraryPreview, true));
    ORRIN_ASSIGN_OR_RETURN(const std::string renamed_bytes,
                           export_library_preset(driver, dir / out::kRenamedPreset, false));

    // The rows follow the design (the window syncs them when shown, the restore
    // action before it starts): F is the form with its rows in line.
    sync_variation_controls(state);
    // Taken after the rate and the rows are settled, so a difference found after the click can
    // only have arisen during the restoration attempt.
    const VariationFormSnapshot form_before = state.panels.variations.snapshot(state.preview_rate);
    const std::uint64_t revision = state.edit.revision();
    SecondEditorResult result;
    // For a creation recipe the control must be absent. For the other kind it is pressed, and a
    // status starting with "Recipe baseline" counts as the recipe having been carried out; other
    // text is kept as the reason for refusal.
    if (source.recipe.kind == "creation") {
        if (driver.find_element("library-recipe")) return fail(acceptance_error("unexpected creation recipe control"));
    } else {
        ORRIN_TRY(acceptance_step(driver.click_element("library-recipe")));
        ORRIN_TRY(acceptance_step(driver.wait_authoring_worker()));
        if (state.status.starts_with("Recipe baseline")) return fail(acceptance_error("future recipe was executed"));
        result.recipe_error = state.status;
    }
    // The revision is compared as well as the design and history, to notice a change that was made
    // and then taken back.
    if (!pristine_against(state, baseline) || state.edit.revision() != revision) {
        return fail(acceptance_error("failed restoration changed editor history"));
    }
    if (!VariationForm::snapshot_equals(state.panels.variations.snapshot(state.preview_rate), form_before)) {
        return fail(acceptance_error("failed restoration changed variation form"));
    }

    // The preset's sound compiled within this editor's allocation history, as a restore takes it.
    ORRIN_ASSIGN_OR_RETURN_WITH(const sound_design::PresetDocument admitted,
                                sound_design::decode_preset(source.bytes, state.engine.history), portable_preset_error);
    // The expected result is worked out here, before the apply click, because it starts from the
    // editor's current state and the click moves that state on.
    ORRIN_ASSIGN_OR_RETURN_WITH(
        sound_design::ReplayRestoration restoration,
        sound_design::check_replay_correspondence(state.edit.begin("Expected portable adoption"), admitted.sound()),
        service::box_authoring_error);
    const sound_design::SoundDocument expected = restoration.document;
    // Works on a copy of the editor's reservations. Absorbing the expected sound into it foretells
    // what the editor must hold after the apply.
    sound_design::IdentityReservations expected_reservations = state.edit.reservations();
    expected_reservations.absorb(expected);
    ORRIN_ASSIGN_OR_RETURN(const std::string expected_patch, portable_patch_json(expected.patch()->document));
    ORRIN_ASSIGN_OR_RETURN(const std::string expected_effects, portable_effects_json(expected));

    ORRIN_TRY(acceptance_step(driver.click_element("library-apply")));
    ORRIN_TRY(acceptance_step(driver.wait_authoring_worker()));
    ORRIN_ASSIGN_OR_RETURN(const std::string applied_patch, portable_patch_json(portable_design(state)));
    if (applied_patch != expected_patch || state.edit.reservations() != expected_reservations) {
        return fail(acceptance_error("future recipe prevented applying sound"));
    }
    ORRIN_ASSIGN_OR_RETURN(const std::string applied_effects, portable_effects_json(state.edit.current()));
    if (applied_effects != expected_effects) return fail(acceptance_error("library apply lost effects"));

    // The audio is compared with the source's own sound, not with `expected`, so it also covers
    // whatever the adoption did to the document on the way.
    ORRIN_ASSIGN_OR_RETURN(const service::Audition wanted, service::render_audition(source.document.sound(), rate));
    ORRIN_ASSIGN_OR_RETURN(const service::Audition got, service::render_audition(state.edit.current(), rate));
    if (pcm_le_bytes(wanted.samples) != pcm_le_bytes(got.samples)) {
        return fail(acceptance_error("portable adoption changed PCM"));
    }

    if (!undo_design(state)) return fail(acceptance_error("apply was not one undo"));
    ORRIN_ASSIGN_OR_RETURN(const std::string undone, portable_patch_json(portable_design(state)));
    // If the apply had taken two steps, one undo would leave an entry in the history and this
    // would fail even where the patch text happened to match.
    if (undone != baseline || !state.edit.undo_history().empty()) {
        return fail(acceptance_error("apply was not one undo"));
    }
    // The redo puts the applied sound back, so the library steps below run with it as the current
    // design.
    if (!redo_design(state)) return fail(acceptance_error("redo failed"));

    // The same control works both ways: the first press moves the entry to the trash and the
    // second brings it back. The wait between them lets the first move finish before the second is
    // asked for.
    ORRIN_TRY(acceptance_step(driver.click_element("library-move")));
    ORRIN_TRY(acceptance_step(driver.wait_authoring_worker()));
    ORRIN_TRY(acceptance_step(driver.click_element("library-move")));
    ORRIN_TRY(acceptance_step(driver.wait_authoring_worker()));
    ORRIN_ASSIGN_OR_RETURN(const std::string recovered,
                           export_library_preset(driver, dir / out::kRecoveredPreset, false));
    // The comparison is with the export made after the rename, not with the source, because the
    // title has changed since the import.
    if (recovered != renamed_bytes) return fail(acceptance_error("trash recovery changed bytes"));
    return result;
}

}  // namespace

// Accepts a preset with exactly one of the members "recipe" and "creation". A recipe object beside
// "creation": null gives kind "variation", while two filled members or none give an error.
Result<AuthoringRecipe, BoxedError> authoring_recipe_of(std::string_view preset_bytes) {
    ORRIN_ASSIGN_OR_RETURN_WITH(const json::Document doc, json::Document::parse(preset_bytes), portable_json_error);
    const json::Value root = doc.root();
    if (!root.is_object()) return fail(acceptance_error(kNoAuthoringRecipe));
    const auto member = [&](std::string_view name) -> std::optional<json::Value> {
        auto found = root.find(name);
        // An explicit null counts as absent, so a file may spell out the member it does not use.
        if (found && found->is_null()) return std::nullopt;
        return found;
    };
    const std::optional<json::Value> recipe = member("recipe");
    const std::optional<json::Value> creation = member("creation");
    if (recipe.has_value() == creation.has_value()) return fail(acceptance_error(kNoAuthoringRecipe));
    // The member's raw text is kept instead of a re-serialised value, so that comparisons and
    // digests see its exact spelling. It is copied into a string because the parsed document ends
    // with this function.
    if (recipe) return AuthoringRecipe{"variation", std::string(recipe->raw())};
    return AuthoringRecipe{"creation", std::string(creation->raw())};
}

// Renders the sound and prepares the project, patch, effects and PCM before the first file is
// written, so a failure to serialise leaves no partial set. The digests are taken from the same
// strings that go to disk. The WAV has no digest in the record.
Result<AcceptanceRecord, BoxedError> write_portable_output(const fs::path& dir, std::string_view name,
                                                           const sound_design::SoundDocument& sound,
                                                           std::uint32_t rate) {
    ORRIN_ASSIGN_OR_RETURN(const service::Audition render, service::render_audition(sound, rate));
    ORRIN_ASSIGN_OR_RETURN_WITH(
        const std::vector<std::uint8_t> encoded, render.project.encode(),
        [](const synth::PerformanceProjectError& e) { return service::kind_error("Project", e.debug()); });
    const std::string project(reinterpret_cast<const char*>(encoded.data()), encoded.size());
    ORRIN_ASSIGN_OR_RETURN(const std::string patch, portable_patch_json(sound.patch()->document));
    ORRIN_ASSIGN_OR_RETURN(const std::string effects, portable_effects_json(sound));
    const std::string pcm = pcm_le_bytes(render.samples);
    const std::string stem(name);
    ORRIN_TRY(write_acceptance_artifact(dir / (stem + ".f32le"), pcm));
    ORRIN_TRY(write_acceptance_artifact(dir / (stem + ".bnproj"), project));
    ORRIN_TRY(write_acceptance_artifact(dir / (stem + ".bnpatch"), patch));
    ORRIN_TRY(write_acceptance_artifact(dir / (stem + ".effects.json"), effects));
    ORRIN_TRY(write_acceptance_wav(dir / (stem + ".wav"), render.sample_rate, render.samples));
    return AcceptanceRecord{
        {"effects_sha256", service::sha256_hex(effects)},
        {"frames", static_cast<std::uint64_t>(render.samples.size() / 2)},
        {"name", stem},
        {"patch_sha256", service::sha256_hex(patch)},
        {"pcm_sha256", service::sha256_hex(pcm)},
        {"project_sha256", service::sha256_hex(project)},
    };
}

AcceptanceStatus portable_preset_acceptance_create(const fs::path& dir, const fs::path& preset_file,
                                                   std::uint32_t rate) {
    ORRIN_ASSIGN_OR_RETURN(const fs::path folder, make_canonical_acceptance_folder(dir));
    // The preset file is outside input: a regular file under the preset cap only.
    ORRIN_ASSIGN_OR_RETURN(const ReadPreset source, read_preset(preset_file, true));
    // The preset is copied byte for byte, so the editors and the later replay work from the run's
    // own folder and not from the outside file.
    ORRIN_TRY(write_acceptance_artifact(folder / out::kSourcePreset, source.bytes));

    // The editors run before the outputs are written: the edited sound comes from the first, and
    // the library preview compared below comes from the second.
    ORRIN_ASSIGN_OR_RETURN(const Snapshot edited, first_editor(folder, source));
    ORRIN_ASSIGN_OR_RETURN(const SecondEditorResult second, second_editor(folder, source, rate));

    ORRIN_ASSIGN_OR_RETURN(const AcceptanceRecord original,
                           write_portable_output(folder, out::kPortableSounds[0], source.document.sound(), rate));
    ORRIN_ASSIGN_OR_RETURN(const AcceptanceRecord edited_output,
                           write_portable_output(folder, out::kPortableSounds[1], edited.sound, rate));
    ORRIN_ASSIGN_OR_RETURN(const std::string preview,
                           read_acceptance_file(folder / out::kLibraryPreview, kProjectArtifactCap));
    ORRIN_ASSIGN_OR_RETURN(
        const std::string original_wav,
        read_acceptance_file(folder / (std::string(out::kPortableSounds[0]) + ".wav"), kProjectArtifactCap));
    // The two WAVs reach the same sound at the same rate by different routes, one through the
    // library's preview and one through the direct render, so their bytes must agree.
    if (preview != original_wav) return fail(acceptance_error("future recipe prevented exact preview"));

    ORRIN_ASSIGN_OR_RETURN(const std::string renamed,
                           read_acceptance_file(folder / out::kRenamedPreset, kPresetArtifactCap));
    ORRIN_ASSIGN_OR_RETURN(const std::string edited_bytes,
                           read_acceptance_file(folder / out::kEditedPreset, kPresetArtifactCap));
    // Handles the two value types that write_portable_output puts in its record. Another type,
    // such as a bool, would make std::get throw, so extend this first when adding a field.
    const auto write_sound = [](json::Writer& w, const AcceptanceRecord& r) {
        w.begin_object();
        for (const auto& [key, value] : r) {
            w.key(key);
            if (const auto* u = std::get_if<std::uint64_t>(&value)) {
                w.unsigned_integer(*u);
            } else {
                w.string(std::get<std::string>(value));
            }
        }
        w.end_object();
    };
    // The keys are written in alphabetical order, and a new one should be put in its place to keep
    // that. The true values are literals that rest on the checks in the two editor functions
    // having returned early on failure.
    const RecordBody body = [&](json::Writer& w) {
        w.begin_object();
        w.key("actual_widgets");
        w.boolean(true);
        w.key("edited_sha256");
        w.string(service::sha256_hex(edited_bytes));
        for (const std::string_view key : {"failed_restore_keeps_history_and_form", "failed_save_keeps_binding",
                                           "metadata_preserved", "minimum_size", "one_undo"}) {
            w.key(key);
            w.boolean(true);
        }
        w.key("physical_device");
        w.boolean(false);
        w.key("physical_edit_preserved");
        w.boolean(true);
        w.key("pid");
        w.unsigned_integer(static_cast<std::uint64_t>(::getpid()));
        w.key("rate");
        w.unsigned_integer(rate);
        w.key("raw_recipe_preserved");
        w.boolean(true);
        w.key("recipe_error");
        if (second.recipe_error) {
            w.string(*second.recipe_error);
        } else {
            w.null();
        }
        w.key("recipe_kind");
        w.string(source.recipe.kind);
        w.key("recipe_sha256");
        w.string(service::sha256_hex(source.recipe.text));
        w.key("renamed_sha256");
        w.string(service::sha256_hex(renamed));
        w.key("sounds");
        w.begin_array();
        // The order matters: replay finds these entries by position, the source sound at 0 and the
        // edited sound at 1.
        write_sound(w, original);
        write_sound(w, edited_output);
        w.end_array();
        w.key("source_sha256");
        w.string(service::sha256_hex(source.bytes));
        w.key("trash_exact");
        w.boolean(true);
        w.end_object();
    };
    return publish_record_body(folder / out::kCreateRecord, body);
}

namespace {

// Replay read caps: the preset codec's, a project's, a PCM artifact's.
constexpr std::size_t kReplayProjectCap = 268'435'456;

// The "sounds" entry's digest; none when the entry or key is missing.
std::optional<std::string_view> sound_digest(const CreateRecord& record, std::size_t index, std::string_view key) {
    const std::optional<json::Value> sounds = record.member("sounds");
    if (!sounds || !sounds->is_array()) return std::nullopt;
    std::size_t at = 0;
    for (const json::Value entry : sounds->elements()) {
        // Walks the array until the wanted position. For index 1 the first entry compares 0 and is
        // skipped, and the second compares 1 and is examined. An index past the end falls out of
        // the loop and gives none.
        if (at++ != index) continue;
        if (!entry.is_object()) return std::nullopt;
        const std::optional<json::Value> found = entry.find(key);
        if (!found || !found->is_string()) return std::nullopt;
        return found->string();
    }
    return std::nullopt;
}

AcceptanceStatus sound_digest_is(const CreateRecord& record, std::size_t index, std::string_view key,
                                 std::string_view bytes, std::string_view changed) {
    const std::optional<std::string_view> recorded = sound_digest(record, index, key);
    // A digest missing from the record is treated like one that differs, so an incomplete record
    // cannot pass.
    if (!recorded || *recorded != service::sha256_hex(bytes)) return fail(acceptance_error(changed));
    return {};
}

BoxedError replay_project_error(const synth::PerformanceProjectError& e) {
    return service::kind_error("Project", e.debug());
}

// Ties a preset file to the stem of its rendered artifacts and to the record key that holds its
// digest.
struct ReplayPreset {
    std::string_view file;
    std::string_view label;
    std::string_view digest_key;
};

// One preset's nine steps; the frames of its saved project's render.
Result<std::uint64_t, BoxedError> replay_portable_preset(const fs::path& dir, const CreateRecord& record,
                                                         std::uint32_t rate, const ReplayPreset& preset,
                                                         std::size_t index) {
    constexpr std::string_view kArtifactChanged = "audio artifact digest changed";
    ORRIN_ASSIGN_OR_RETURN(const std::string bytes, read_acceptance_file(dir / preset.file, kPresetArtifactCap));
    // The bytes are checked against the record before they are decoded, so an altered preset is
    // reported as changed and not as a codec error.
    ORRIN_TRY(check_portable_preset_record(record, preset.digest_key, bytes));
    ORRIN_ASSIGN_OR_RETURN_WITH(const sound_design::PresetDocument document, sound_design::decode_preset(bytes),
                                portable_preset_error);

    const std::string stem(preset.label);
    ORRIN_ASSIGN_OR_RETURN(const std::string pcm, read_acceptance_file(dir / (stem + ".f32le"), kProjectArtifactCap));
    ORRIN_ASSIGN_OR_RETURN(const std::string project,
                           read_acceptance_file(dir / (stem + ".bnproj"), kReplayProjectCap));
    // The stored audio and project are tied to the record first. A mismatch further down then
    // points at the fresh render and not at a file altered since the create.
    ORRIN_TRY(sound_digest_is(record, index, "pcm_sha256", pcm, kArtifactChanged));
    ORRIN_TRY(sound_digest_is(record, index, "project_sha256", project, kArtifactChanged));

    // These digests are taken from the decoded preset serialised again, not from the patch and
    // effects files in the folder, so they show that decoding still yields the same document.
    ORRIN_ASSIGN_OR_RETURN(const std::string patch, portable_patch_json(document.sound().patch()->document));
    ORRIN_ASSIGN_OR_RETURN(const std::string effects, portable_effects_json(document.sound()));
    ORRIN_TRY(sound_digest_is(record, index, "patch_sha256", patch, "sound document bits changed"));
    ORRIN_TRY(sound_digest_is(record, index, "effects_sha256", effects, "sound document bits changed"));

    ORRIN_ASSIGN_OR_RETURN(const service::Audition fresh, service::render_audition(document.sound(), rate));
    ORRIN_ASSIGN_OR_RETURN_WITH(const std::vector<std::uint8_t> encoded, fresh.project.encode(), replay_project_error);
    // The first of two routes to the same audio: the preset is rendered from scratch, and both its
    // samples and its encoded project must equal the stored bytes.
    if (pcm_le_bytes(fresh.samples) != pcm ||
        std::string_view(reinterpret_cast<const char*>(encoded.data()), encoded.size()) != project) {
        return fail(acceptance_error("fresh complete sound differs"));
    }

    const std::span<const std::uint8_t> project_bytes(reinterpret_cast<const std::uint8_t*>(project.data()),
                                                      project.size());
    // The second route starts from the stored project alone, so it also proves that the project
    // file can reproduce the audio without the preset.
    ORRIN_ASSIGN_OR_RETURN_WITH(const auto saved, synth::PerformanceProject::decode(project_bytes),
                                replay_project_error);
    ORRIN_ASSIGN_OR_RETURN(const service::PreviewPcm replayed, service::replay_preview(saved));
    if (pcm_le_bytes(replayed.samples) != pcm) return fail(acceptance_error("fresh project PCM differs"));

    // The recipe comes from a later version: kept, never carried out here.
    // A variation recipe is restored with the checks of the create's own
    // restoration, so what the create refused is refused here too.
    if (const auto& creation = document.creation()) {
        // Success is the failure here: a restore that works means the recipe was carried out after
        // all. The same inverted test applies to the variation recipe below.
        if (sound_design::restore_creation_recipe(*creation)) {
            return fail(acceptance_error("future creation recipe was executed"));
        }
    } else if (const auto& variation = document.recipe()) {
        if (sound_design::validate_variation_recipe(variation->recipe, std::nullopt)) {
            return fail(acceptance_error("future variation recipe was executed"));
        }
    } else {
        return fail(acceptance_error("missing variation recipe"));
    }
    return static_cast<std::uint64_t>(replayed.samples.size() / 2);
}

}  // namespace

// Reads the rate that the create used, since a render at another rate could not match the stored
// PCM. A missing value and one of another type fail alike.
Result<std::uint32_t, BoxedError> portable_replay_rate(const CreateRecord& record) {
    const RecordValue rate = record.value("rate");
    const auto* value = std::get_if<std::uint64_t>(&rate);
    // The limit is 4,294,967,295. Without this test the cast below would turn 4,294,967,296 into
    // 0.
    if (value == nullptr || *value > std::numeric_limits<std::uint32_t>::max()) {
        return fail(acceptance_error(kPortableMissingRate));
    }
    return static_cast<std::uint32_t>(*value);
}

AcceptanceStatus check_portable_preset_record(const CreateRecord& record, std::string_view digest_key,
                                              std::string_view preset_bytes) {
    ORRIN_TRY(record.check_digest(digest_key, preset_bytes, kPortablePresetChanged));
    ORRIN_ASSIGN_OR_RETURN(const AuthoringRecipe recipe, authoring_recipe_of(preset_bytes));
    // The record's text is optional, and an empty optional never equals one that holds a value, so
    // a missing kind fails here as well. The recipe digest covers the raw text and so notices even
    // a change of spacing inside it.
    if (record.text("recipe_kind") != std::optional<std::string_view>(recipe.kind) ||
        !record.digest_matches("recipe_sha256", recipe.text)) {
        return fail(acceptance_error(kPortableRecipeChanged));
    }
    return {};
}

AcceptanceStatus portable_preset_acceptance_replay(const fs::path& dir) {
    ORRIN_ASSIGN_OR_RETURN(const CreateRecord record, CreateRecord::read(dir));
    ORRIN_ASSIGN_OR_RETURN(const std::uint32_t rate, portable_replay_rate(record));
    // The position in this table is also the index into the record's "sounds" array, so its order
    // must follow the order in which the create wrote them.
    constexpr ReplayPreset kPresets[] = {
        {out::kSourcePreset, out::kPortableSounds[0], "source_sha256"},
        {out::kEditedPreset, out::kPortableSounds[1], "edited_sha256"},
    };
    std::uint64_t frames = 0;
    for (std::size_t i = 0; i < std::size(kPresets); ++i) {
        ORRIN_ASSIGN_OR_RETURN(const std::uint64_t rendered, replay_portable_preset(dir, record, rate, kPresets[i], i));
        // The record holds the total for both sounds: 500 and 700 frames give 1,200.
        frames += rendered;
    }
    // Reached only when both presets have passed, which is what the true values rest on. The
    // process id can be set beside the one in the create record to see whether the replay ran in a
    // process of its own.
    const AcceptanceRecord replay{
        {"exact_fresh_pcm", true},
        {"exact_project_bytes", true},
        {"exact_project_pcm", true},
        {"exact_raw_recipe", true},
        {"frames", frames},
        {"physical_device", false},
        {"pid", static_cast<std::uint64_t>(::getpid())},
    };
    return publish_record(dir / out::kReplayRecord, replay);
}

}  // namespace orrin::vale::app
