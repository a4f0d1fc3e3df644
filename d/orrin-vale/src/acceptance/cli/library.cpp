/*
 * Checks the sound library end to end in two runs that meet only through files in one folder. The
 * create run works the real widgets: it saves, renames, exports, applies, trashes, restores and
 * imports presets, then regenerates a batch from a saved recipe. It leaves presets, patches, PCM,
 * projects and a record of their SHA-256 digests. The replay run opens that folder without a UI,
 * tests the files against the record, and renders and regenerates the sounds again to compare them
 * byte for byte. Either run stops at the first difference.
 */
#include "orrin/vale/acceptance/acceptance_library.hpp"
#include "orrin/vale/acceptance/acceptance_variations.hpp"

#include <unistd.h>

#include <algorithm>
#include <map>
#include <utility>

#include "orrin/fx/graph/document_json.hpp"
#include "orrin/infra/preset_store/library.hpp"
#include "orrin/json/writer.hpp"
#include "orrin/service/cli/output.hpp"
#include "orrin/service/fixture/fixture_patch.hpp"
#include "orrin/service/performance/writers.hpp"
#include "orrin/service/preview/audition.hpp"
#include "orrin/service/preview/replay_preview.hpp"
#include "orrin/service/timed_input/digest.hpp"
#include "orrin/sound_design/preset/recipe/saved_variation.hpp"
#include "orrin/sound_design/variation/replay/restore.hpp"
#include "orrin/synth/modular/compile/compile.hpp"
#include "orrin/synth/modular/patch/patch_json.hpp"
#include "orrin/vale/acceptance/acceptance_ui.hpp"
#include "orrin/vale/state/documents.hpp"
#include "orrin/vale/state/library.hpp"

namespace orrin::vale::app {

namespace fs = std::filesystem;
using service::BoxedError;
using service::sha256_hex;
namespace sd = sound_design;

namespace {

// Identity counters hold the next free number, so this one, 2 to the power 32, still stands for a
// highest used identity of 4294967295.
constexpr std::uint64_t kLibraryMaxCounter = std::uint64_t{1} << 32;

// Errors with a debug form are library_boxed as they are; the others by their text.
template <class E>
BoxedError library_boxed(E error) {
    // The test is made at compile time, so an error type without debug() never has that call
    // instantiated.
    if constexpr (requires { error.debug(); }) {
        return BoxedError::of(std::move(error));
    } else {
        return BoxedError::text(std::string(error.message()));
    }
}

// A compact JSON text, built by the caller's writes.
template <class Body>
std::string library_compact_json(Body&& body) {
    // The body gets a writer with nothing in it and must write exactly one complete JSON value, as
    // a bare string or one whole object.
    json::Writer w(json::Layout::Compact);
    body(w);
    auto text = std::move(w).finish();
    // Only this file's keys and finite numbers reach the writer.
    return text ? std::move(*text) : std::string("null");
}

// An object of already compact library_member texts, written in ascending key order
// (the map's), in the given layout.
using LibraryMembers = std::map<std::string, std::string, std::less<>>;
// Values go in raw, so each must already be valid JSON: a digest comes as a quoted string, a count
// as bare digits. The pretty layout is reached by parsing the compact text and writing it again,
// because raw members carry no indentation of their own. An invalid member therefore surfaces as
// an error here rather than in the file.
Result<std::string, BoxedError> library_members_json(const LibraryMembers& members, json::Layout layout) {
    json::Writer w(json::Layout::Compact);
    w.begin_object();
    for (const auto& [key, value] : members) {
        w.key(key);
        w.raw(value);
    }
    w.end_object();
    ORRIN_ASSIGN_OR_RETURN_WITH(std::string compact, std::move(w).finish(), library_boxed<json::Error>);
    if (layout == json::Layout::Compact) return compact;
    ORRIN_ASSIGN_OR_RETURN_WITH(const json::Document doc, json::Document::parse(compact), library_boxed<json::Error>);
    json::Writer pretty(json::Layout::Pretty);
    pretty.value(doc.root());
    ORRIN_ASSIGN_OR_RETURN_WITH(std::string text, std::move(pretty).finish(), library_boxed<json::Error>);
    return text;
}

// Adds the quotes and escapes that a raw member needs; a title with a line feed or a quote would
// otherwise break the object around it.
std::string library_json_string(std::string_view text) {
    return library_compact_json([&](json::Writer& w) { w.string(text); });
}
// Plain digits, never by way of a floating-point number, so large values such as widget ids keep
// their low bits.
std::string library_json_u64(std::uint64_t value) { return std::to_string(value); }
std::string library_json_bool(bool value) { return value ? "true" : "false"; }

std::string library_bytes_of(const std::vector<std::uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }
// Only a view: the string behind it must outlive the call that reads the span.
std::span<const std::uint8_t> library_span_of(std::string_view bytes) {
    return {reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()};
}

Result<std::string, BoxedError> library_read_file(const fs::path& path, std::size_t cap) {
    return read_acceptance_file(path, cap);
}

// The sound's patch as JSON text. This one form serves as file content, digest input and equality
// test, so two sounds count as the same patch when these texts match byte for byte. It leaves out
// the output effects, which have their own text below.
Result<std::string, BoxedError> library_patch_json(const sd::SoundDocument& sound) {
    ORRIN_ASSIGN_OR_RETURN_WITH(std::string text, synth::patch_to_json(sound.patch()->document),
                                library_boxed<synth::PatchError>);
    return text;
}
Result<std::string, BoxedError> library_effects_json(const sd::SoundDocument& sound) {
    ORRIN_ASSIGN_OR_RETURN_WITH(std::string text, fx::effect_document_to_json(*sound.effects()),
                                library_boxed<fx::EffectGraphError>);
    return text;
}

// Renders the whole sound document, output effects included in what is passed. The artifact writer
// further down passes only the compiled patch to the checked renderer instead.
Result<service::Audition, BoxedError> library_render(const sd::SoundDocument& sound, std::uint32_t rate) {
    auto audition = service::render_audition(sound, rate);
    if (!audition) return fail(BoxedError::text(audition.error().message()));
    return std::move(*audition);
}
Result<std::string, BoxedError> library_project_bytes(const synth::PerformanceProject& project) {
    ORRIN_ASSIGN_OR_RETURN_WITH(const auto bytes, project.encode(), library_boxed<synth::PerformanceProjectError>);
    return library_bytes_of(bytes);
}
// Goes from project file bytes to PCM bytes with no preset or patch at hand, which shows that the
// project alone carries the sound. The samples come back as little-endian bytes to be compared
// directly with a stored PCM file.
Result<std::string, BoxedError> library_replayed_pcm(std::string_view project_file) {
    ORRIN_ASSIGN_OR_RETURN_WITH(const synth::PerformanceProject project,
                                synth::PerformanceProject::decode(library_span_of(project_file)),
                                library_boxed<synth::PerformanceProjectError>);
    auto pcm = service::replay_preview(project);
    if (!pcm) return fail(BoxedError::text(pcm.error().message()));
    return pcm_le_bytes(pcm->samples);
}

// Member lookups of a record read from a file: a missing key or another
// type compares unequal.
bool library_digest_equals(const json::Value& record, std::string_view key, std::string_view bytes) {
    // A record that is not an object counts as a mismatch, so a damaged record ends in the
    // caller's own failure text and not in a lookup error.
    if (!record.is_object()) return false;
    const auto value = record.find(key);
    return value && value->is_string() && value->string() == sha256_hex(bytes);
}
std::optional<json::Value> library_member(const json::Value& record, std::string_view key) {
    if (!record.is_object()) return std::nullopt;
    return record.find(key);
}
// Two JSON values equal by their compact form.
bool library_same_json(const std::optional<json::Value>& value, std::string_view compact) {
    // An absent member never equals anything, not even the text null. The comparison is textual,
    // so the expected text must use the same compact form and the same key order as the record.
    if (!value) return false;
    return library_compact_json([&](json::Writer& w) { w.value(*value); }) == compact;
}

// A session that knows nothing of the editor that made the sound: it is built from the document
// alone, with the usual history limits. The cold replays depend on this to show that the files
// suffice.
sd::EditSession library_fresh_session(sd::SoundDocument sound) {
    return sd::EditSession::from_document(std::move(sound), kHistoryDepth, kHistoryBudget);
}

// Clean means standing at the savepoint, not having an empty history: after an apply and a save
// the editor is clean with one undo step behind it.
bool library_editor_clean(AppState& state) { return state.edit.is_at_savepoint(); }

// ---- The create run's UI steps ----

struct LibraryPick {
    std::string file_name;
    bool in_trash = false;
};

// Turns the panel's selection into a file name and a folder: kind 0 is the library folder, any
// other kind the trash. The result is a copy, so it stays usable after a later step moves the
// selection.
std::optional<LibraryPick> library_selected_entry(const AppState& state) {
    const SoundMetadataForm& form = state.panels.sound_metadata;
    if (!form.selection) return std::nullopt;
    return LibraryPick{*form.selection, form.selection_kind != 0};
}

// The settle lets the frames run after the flag changes, so the next step finds the window's
// elements drawn or gone.
void library_set_library_panel(AcceptanceUi& driver, bool open) {
    driver.state().panels.sound_metadata.window_open = open;
    driver.settle();
}

// The library window opens at a height that leaves its lower buttons below
// its edge; its corner is dragged down as far as the screen lets it.
Status<BoxedError> enlarge_library_window(AcceptanceUi& driver) {
    ORRIN_ASSIGN_OR_RETURN_WITH(const AcceptanceElement window, driver.find_element("user-sound-library-window"),
                                BoxedError::text);
    // The grip is taken 3 points inside the corner and moved straight down to 2 points above the
    // screen's lower edge. On the 650-point screen, a corner at (700, 500) is taken at (697, 497)
    // and dropped at (697, 648), so the width stays as it was.
    const ulvar::gui::Pos2 corner{window.rect.max.x - 3.0f, window.rect.max.y - 3.0f};
    return acceptance_step(driver.drag(corner, {corner.x, driver.screen().y - 2.0f}));
}

// Fills in the metadata form, saves the editor's sound as the first library entry and returns that
// entry. The editor must already stand at its savepoint with no undo steps, because the closing
// test demands both and could not tell an earlier edit from one made by the save.
Result<LibraryPick, BoxedError> save_library_baseline(AcceptanceUi& driver) {
    library_set_library_panel(driver, true);
    ORRIN_TRY(enlarge_library_window(driver));
    ORRIN_TRY(acceptance_step(driver.submit_text("library-title", "基准 Bass")));
    ORRIN_TRY(acceptance_step(driver.submit_text("library-description", "Exact source sound\n精确素材")));
    ORRIN_TRY(acceptance_step(driver.submit_text("library-tags", "Bass\nwarm, dark")));
    ORRIN_TRY(acceptance_step(driver.click_element("library-favorite")));
    ORRIN_TRY(acceptance_step(driver.click_element("library-save-current")));
    // Saving is finished by the worker, so the selection and the dirty flag mean nothing before
    // this wait.
    ORRIN_TRY(acceptance_step(driver.wait_authoring_worker()));
    AppState& state = driver.state();
    const auto entry = library_selected_entry(state);
    if (!entry) return fail(acceptance_error("baseline preset not selected"));
    // Saving a copy to the library must not touch the editor: no undo step, no lost savepoint, and
    // no metadata still waiting to be stored.
    if (state.panels.sound_metadata.dirty || !library_editor_clean(state) || !state.edit.undo_history().empty()) {
        return fail(acceptance_error("library save changed editor or left metadata dirty"));
    }
    library_set_library_panel(driver, false);
    library_set_library_panel(driver, false);
    return *entry;
}

// A menu heading toggles its menu: a second click only when the first left
// the item undrawn.
Status<BoxedError> library_open_menu(AcceptanceUi& driver, std::string_view heading, std::string_view item) {
    ORRIN_TRY(acceptance_step(driver.click_element(heading)));
    if (!driver.find_element(item)) ORRIN_TRY(acceptance_step(driver.click_element(heading)));
    return {};
}

// Written as an array of byte values, not as hex: a digest that begins with the bytes 1 and 255
// begins as [1,255.
std::string library_revision_json(const infra::Digest& digest) {
    return library_compact_json([&](json::Writer& w) {
        w.begin_array();
        for (const std::uint8_t byte : digest) w.unsigned_integer(byte);
        w.end_array();
    });
}

// The pointer leads into the app state, so it must be fetched again after a step that may replace
// the batch. Null means there is no batch, and callers then report the status text.
const sd::VariationBatch* library_batch_of(const AppState& state) {
    return state.variation_batch ? &*state.variation_batch : nullptr;
}

}  // namespace

// ---- Identity bookkeeping ----

std::string correspondence_to_json(const sd::Correspondence& correspondence) {
    // The keys stand in ascending order by hand, since this writer gets them directly and not
    // through the sorted map. Each entry becomes a pair, so node 3 renumbered to 7 gives
    // "nodes":[[3,7]], and a kind with no entries gives an empty array.
    const std::pair<std::string_view, const sd::IdentityMap*> maps[] = {
        {"effects", &correspondence.effects}, {"macros", &correspondence.macros},
        {"nodes", &correspondence.nodes},     {"samples", &correspondence.samples},
        {"spectra", &correspondence.spectra}, {"wavetables", &correspondence.wavetables},
    };
    return library_compact_json([&](json::Writer& w) {
        w.begin_object();
        for (const auto& [key, map] : maps) {
            w.key(key);
            w.begin_array();
            for (const auto& [from, to] : *map) {
                w.begin_array();
                w.unsigned_integer(from);
                w.unsigned_integer(to);
                w.end_array();
            }
            w.end_array();
        }
        w.end_object();
    });
}

// Writes the allocation history as the highest identity ever reserved of each kind, so two
// sessions can be compared by text even when a reserved identity is no longer in the design.
std::string reservations_to_json(const sd::IdentityReservations& reservations) {
    // The counter is the next free identity and first is where counting starts. With first 1, a
    // counter of 12 gives 11, while a counter of 1 has handed out nothing and gives null. A
    // counter above the limit gives null as well.
    const auto maximum = [](json::Writer& w, std::uint64_t counter, std::uint64_t first) {
        if (counter >= first + 1 && counter <= kLibraryMaxCounter) {
            w.unsigned_integer(counter - 1);
        } else {
            w.null();
        }
    };
    return library_compact_json([&](json::Writer& w) {
        w.begin_object();
        w.key("legacy_macros");
        w.begin_array();
        for (std::uint8_t slot = 0; slot < 8; ++slot) {
            // One bit for each of the eight slots, lowest first: the mask 5 gives [0,2].
            if ((reservations.legacy_macros >> slot) & 1U) w.unsigned_integer(slot);
        }
        w.end_array();
        w.key("maximum_effect");
        maximum(w, reservations.effect, 1);
        w.key("maximum_macro");
        maximum(w, reservations.macro, sd::kLegacyMacroCount);
        w.key("maximum_node");
        maximum(w, reservations.node, 1);
        w.key("maximum_sample");
        maximum(w, reservations.sample, 1);
        w.key("maximum_spectrum");
        maximum(w, reservations.spectrum, 1);
        w.key("maximum_wavetable");
        maximum(w, reservations.wavetable, 1);
        w.end_object();
    });
}

// Cuts the replay member out of an encoded preset as its exact source text. Callers hash that
// text, so parsing it and writing it again could change the digest without changing the meaning.
Result<std::string, BoxedError> binding_replay_text(std::string_view preset_bytes) {
    ORRIN_ASSIGN_OR_RETURN_WITH(const json::Document doc, json::Document::parse(preset_bytes),
                                library_boxed<json::Error>);
    const json::Value root = doc.root();
    if (!root.is_object()) return fail(library_boxed(root.error("expected the preset object")));
    const auto replay = root.find("replay");
    if (!replay) return fail(library_boxed(root.error("missing field `replay`")));
    return std::string(replay->raw());
}

// ---- Recipe readers ----

Result<LoadedVariationRecipe, sd::PresetError> load_variation_recipe(const sd::StoredVariationRecipe& stored) {
    // The patch reader supplies the request and also refuses a recipe it cannot read, so the
    // candidate number is only looked up for a recipe that passed. That number counts from 0.
    ORRIN_ASSIGN_OR_RETURN(const sd::RecipeBaseline baseline, sd::recipe_baseline_patch(stored, std::nullopt));
    ORRIN_ASSIGN_OR_RETURN(const std::uint8_t candidate, sd::saved_recipe_candidate(stored));
    return LoadedVariationRecipe{baseline.request, candidate};
}

Result<RecipeBaselineSound, sd::PresetError> read_recipe_baseline(const sd::StoredVariationRecipe& stored) {
    ORRIN_ASSIGN_OR_RETURN(sd::ValidatedRecipe validated, sd::validate_variation_recipe(stored, std::nullopt));
    // The patch reader refuses a baseline with output effects.
    ORRIN_TRY(sd::recipe_baseline_patch(stored, std::nullopt));
    return RecipeBaselineSound{std::move(validated.baseline), std::move(validated.request)};
}

// ---- One sound's artifacts ----

Result<std::string, BoxedError> library_acceptance_output(const fs::path& folder, std::string_view name,
                                                          const sd::SoundDocument& sound, std::uint32_t rate) {
    // Rendering and encoding come before the first write, so a sound that fails to render leaves
    // none of its artifacts behind.
    auto audition = service::render_audition_checked(sound.patch(), rate);
    if (!audition) return fail(BoxedError::text(audition.error().message()));
    ORRIN_ASSIGN_OR_RETURN(const std::string patch, library_patch_json(sound));
    const std::string pcm = pcm_le_bytes(audition->samples);
    ORRIN_ASSIGN_OR_RETURN(const std::string project, library_project_bytes(audition->project));
    const std::string stem(name);
    ORRIN_TRY(write_acceptance_artifact(folder / (stem + ".bnpatch"), patch));
    ORRIN_TRY(write_acceptance_artifact(folder / (stem + ".f32le"), pcm));
    ORRIN_TRY(write_acceptance_artifact(folder / (stem + ".bnproj"), project));
    // The audition is interleaved stereo.
    constexpr std::uint16_t kChannels = 2;
    // A frame is one sample for each channel: 96000 samples make 48000 frames.
    const std::uint64_t frames = audition->samples.size() / kChannels;
    ORRIN_TRY(write_acceptance_wav(folder / (stem + ".wav"), rate, audition->samples));
    // The digests are taken from the same strings that were written, and the replay looks them up
    // by these key names. The WAV file has no digest here.
    return library_compact_json([&](json::Writer& w) {
        w.begin_object();
        w.key("frames");
        w.unsigned_integer(frames);
        w.key("name");
        w.string(name);
        w.key("patch_sha256");
        w.string(sha256_hex(patch));
        w.key("pcm_sha256");
        w.string(sha256_hex(pcm));
        w.key("project_sha256");
        w.string(sha256_hex(project));
        w.end_object();
    });
}

// ---- The bound recipe preset ----

Result<std::string, BoxedError> write_bound_artifacts(const fs::path& folder, const sd::Metadata& metadata,
                                                      const sd::AppliedCandidate& applied, std::uint32_t rate) {
    // Binds the applied candidate's recipe to the preset, then derives everything else from that
    // preset's own sound, so the files describe what a reader of the preset would get. The
    // returned text becomes the "bound" member of the create record.
    ORRIN_ASSIGN_OR_RETURN_WITH(const sd::PresetDocument preset, sd::preset_with_recipe(metadata, applied),
                                library_boxed<sd::PresetError>);
    ORRIN_ASSIGN_OR_RETURN_WITH(const std::string bytes, sd::encode_preset(preset), library_boxed<sd::PresetError>);
    ORRIN_ASSIGN_OR_RETURN(const std::string binding, binding_replay_text(bytes));
    ORRIN_ASSIGN_OR_RETURN(const service::Audition audition, library_render(preset.sound(), rate));
    const std::string pcm = pcm_le_bytes(audition.samples);
    ORRIN_ASSIGN_OR_RETURN(const std::string project, library_project_bytes(audition.project));
    ORRIN_TRY(write_acceptance_artifact(folder / out::kBoundPreset, bytes));
    ORRIN_TRY(write_acceptance_artifact(folder / out::kBoundPcm, pcm));
    ORRIN_TRY(write_acceptance_artifact(folder / out::kBoundProject, project));
    // The recipe is optional in a preset, and its selection is read through the pointer just
    // below, so absence has to end here.
    if (!preset.recipe()) return fail(acceptance_error("bound recipe missing"));
    ORRIN_ASSIGN_OR_RETURN_WITH(const std::uint8_t selection, sd::saved_recipe_candidate(preset.recipe()->recipe),
                                library_boxed<sd::PresetError>);
    ORRIN_ASSIGN_OR_RETURN(const std::string patch, library_patch_json(preset.sound()));
    ORRIN_ASSIGN_OR_RETURN(const std::string effects, library_effects_json(preset.sound()));
    LibraryMembers record{
        {"effects_sha256", library_json_string(sha256_hex(effects))},
        {"history", reservations_to_json(applied.reservations)},
        {"patch_sha256", library_json_string(sha256_hex(patch))},
        {"pcm_sha256", library_json_string(sha256_hex(pcm))},
        {"preset_sha256", library_json_string(sha256_hex(bytes))},
        {"project_sha256", library_json_string(sha256_hex(project))},
        {"replay_binding_sha256", library_json_string(sha256_hex(binding))},
        {"selection", library_json_u64(selection)},
    };
    return library_members_json(record, json::Layout::Compact);
}

Result<std::uint64_t, BoxedError> replay_bound_artifacts(const fs::path& folder, const json::Value& bound,
                                                         std::uint32_t rate) {
    // Starts from the three stored files and returns the number of frames rendered. The digests
    // are tested first, so a changed file is reported as such and not as a replay difference.
    // After that the recipe is restored in a new session and has to lead back to the stored sound,
    // PCM, project and allocation history.
    ORRIN_ASSIGN_OR_RETURN(const std::string bytes, library_read_file(folder / out::kBoundPreset, kPresetArtifactCap));
    ORRIN_ASSIGN_OR_RETURN(const std::string pcm, library_read_file(folder / out::kBoundPcm, kProjectArtifactCap));
    ORRIN_ASSIGN_OR_RETURN(const std::string project,
                           library_read_file(folder / out::kBoundProject, kProjectArtifactCap));
    if (!library_digest_equals(bound, "preset_sha256", bytes) || !library_digest_equals(bound, "pcm_sha256", pcm) ||
        !library_digest_equals(bound, "project_sha256", project)) {
        return fail(acceptance_error("bound artifact digest changed"));
    }
    ORRIN_ASSIGN_OR_RETURN_WITH(const sd::PresetDocument preset, sd::decode_preset(bytes),
                                library_boxed<sd::PresetError>);
    ORRIN_ASSIGN_OR_RETURN(const std::string binding, binding_replay_text(bytes));
    if (!library_digest_equals(bound, "replay_binding_sha256", binding)) {
        return fail(acceptance_error("bound replay correspondence digest changed"));
    }
    // The decoded sound is encoded afresh and held against digests taken at creation, which
    // catches a decoder that accepts the file but alters a value on the way.
    ORRIN_ASSIGN_OR_RETURN(const std::string patch, library_patch_json(preset.sound()));
    ORRIN_ASSIGN_OR_RETURN(const std::string effects, library_effects_json(preset.sound()));
    if (!library_digest_equals(bound, "patch_sha256", patch) ||
        !library_digest_equals(bound, "effects_sha256", effects)) {
        return fail(acceptance_error("bound portable sound changed authored bits"));
    }
    // The session opens on the preset's sound, and the restore then puts the recipe's baseline in
    // its place.
    sd::EditSession session = library_fresh_session(preset.sound());
    if (!preset.recipe()) return fail(acceptance_error("bound recipe missing"));
    ORRIN_ASSIGN_OR_RETURN_WITH(
        sd::RestoredVariation restored,
        sd::restore_variation_replay(*preset.recipe(), session.begin("Cold fixed baseline"), false),
        library_boxed<sd::PresetError>);
    // The baseline has to be committed before the next transaction begins, so that the replay
    // history is bound on top of it.
    ORRIN_TRY_WITH(session.commit(std::move(restored.edit)), library_boxed<sd::AuthoringError>);
    ORRIN_ASSIGN_OR_RETURN_WITH(
        const sd::BoundTransaction replay,
        sd::bind_replay_history({std::move(restored.follow_up), restored.binding}, session.begin("Cold fixed replay")),
        library_boxed<sd::VariationError>);
    const std::size_t selection = restored.binding->candidate;
    if (!library_same_json(library_member(bound, "selection"), library_json_u64(selection))) {
        return fail(acceptance_error("cold fixed replay changed candidate selection"));
    }
    // Compared after the binding and before any candidate is generated, so the reservations are
    // those of the restored history alone.
    if (!library_same_json(library_member(bound, "history"), reservations_to_json(session.reservations()))) {
        return fail(acceptance_error("cold fixed replay lost complete allocation history"));
    }
    ORRIN_ASSIGN_OR_RETURN_WITH(
        const sd::VariationBatch first,
        sd::resample_variation(replay, session.begin("Cold fixed replay"), restored.binding->bound_request),
        library_boxed<sd::VariationError>);
    // The selection comes from the file while the batch was just generated, so the index is tested
    // against the batch before use.
    if (selection >= first.candidates.size()) return fail(acceptance_error("bound selection invalid"));
    const sd::SoundDocument& cold = first.candidates[selection].document;
    // Digests must agree here, identities included. The adoption check is different: there the
    // sound may be renumbered and is compared with a remapped copy.
    if (cold.digest() != preset.sound().digest()) {
        return fail(acceptance_error("cold recipe changed its actual editable sound"));
    }
    ORRIN_ASSIGN_OR_RETURN(const service::Audition audition, library_render(cold, rate));
    ORRIN_ASSIGN_OR_RETURN(const std::string cold_project, library_project_bytes(audition.project));
    if (pcm_le_bytes(audition.samples) != pcm || cold_project != project) {
        return fail(acceptance_error("cold bound recipe changed PCM or project bytes"));
    }
    // The stored project must give the stored PCM on its own, independently of the recipe that was
    // just replayed.
    ORRIN_ASSIGN_OR_RETURN(const std::string replayed, library_replayed_pcm(project));
    if (replayed != pcm) return fail(acceptance_error("bound portable project changed PCM"));
    // Generates from the same bound transaction a second time. Nothing from the first batch was
    // committed, so both start from the same session state.
    ORRIN_ASSIGN_OR_RETURN_WITH(
        const sd::VariationBatch second,
        sd::resample_variation(replay, session.begin("Repeated fixed replay"), restored.binding->bound_request),
        library_boxed<sd::VariationError>);
    const std::size_t count = std::min(first.candidates.size(), second.candidates.size());
    for (std::size_t i = 0; i < count; ++i) {
        const sd::VariationCandidate& a = first.candidates[i];
        const sd::VariationCandidate& b = second.candidates[i];
        sd::IdentityReservations ra = a.edit.reservations();
        sd::IdentityReservations rb = b.edit.reservations();
        // A candidate's edit and its document may each know identities the other lacks, so the
        // document is added to a copy of the reservations before the two runs are compared.
        ra.absorb(a.document);
        rb.absorb(b.document);
        if (a.document.digest() != b.document.digest() || ra != rb) {
            return fail(acceptance_error("repeated cold replay changed identities or authored sound"));
        }
    }
    // Stereo samples are interleaved, so half their number is the frame count.
    return audition.samples.size() / 2;
}

// ---- The two checks of the create run ----

Result<std::string, BoxedError> check_library_adoption(AcceptanceUi& driver, const fs::path& folder,
                                                       const fs::path& preset_path, std::uint32_t rate) {
    // Works out what applying the exported preset should do to the editor, then clicks apply and
    // compares. It leaves the editor on the adopted sound and saved, a state the undo and redo
    // steps of the create run rely on.
    ORRIN_ASSIGN_OR_RETURN(const std::string bytes, library_read_file(preset_path, kPresetArtifactCap));
    ORRIN_ASSIGN_OR_RETURN_WITH(const sd::PresetDocument preset, sd::decode_preset(bytes),
                                library_boxed<sd::PresetError>);
    AppState& state = driver.state();
    // This has to happen before the click: the expected numbering depends on the editor's
    // identities as they stand, and the apply changes them. The transaction is never committed, so
    // the editor itself stays untouched.
    ORRIN_ASSIGN_OR_RETURN_WITH(
        sd::ReplayRestoration expected,
        sd::check_replay_correspondence(state.edit.begin("Expected library adoption"), preset.sound()),
        library_boxed<sd::AuthoringError>);
    const std::string remap = correspondence_to_json(expected.correspondence);
    const sd::SoundDocument adopted = expected.document;
    // What the editor must have reserved afterwards: the identities known to the edit together
    // with those in use in the adopted sound.
    sd::IdentityReservations reservations = expected.edit.reservations();
    reservations.absorb(adopted);
    const std::string history = reservations_to_json(reservations);

    ORRIN_TRY(acceptance_step(driver.click_element("library-apply")));
    ORRIN_TRY(acceptance_step(driver.wait_authoring_worker()));

    const sd::SoundDocument& current = state.edit.current();
    ORRIN_ASSIGN_OR_RETURN(const std::string editor_patch, library_patch_json(current));
    ORRIN_ASSIGN_OR_RETURN(const std::string expected_patch, library_patch_json(adopted));
    ORRIN_ASSIGN_OR_RETURN(const std::string editor_effects, library_effects_json(current));
    ORRIN_ASSIGN_OR_RETURN(const std::string expected_effects, library_effects_json(adopted));
    if (editor_patch != expected_patch || editor_effects != expected_effects ||
        state.edit.reservations() != reservations) {
        return fail(acceptance_error("library apply differs from selected candidate"));
    }
    // The preset keeps its own numbering and the editor has the remapped one, so their texts may
    // differ. Renumbering must not be heard, so the PCM has to be equal.
    ORRIN_ASSIGN_OR_RETURN(const service::Audition own, library_render(preset.sound(), rate));
    ORRIN_ASSIGN_OR_RETURN(const service::Audition editor, library_render(current, rate));
    if (pcm_le_bytes(own.samples) != pcm_le_bytes(editor.samples)) {
        return fail(acceptance_error("library adoption changed PCM"));
    }
    // Saving puts the editor's savepoint on the adopted sound. The create run later expects the
    // undo to leave the savepoint and the redo to return to it.
    const fs::path selected = folder / out::kSelectedPatch;
    if (!save_current_sound(state, selected)) return fail(BoxedError::text(state.status));
    ORRIN_ASSIGN_OR_RETURN(const std::string saved, library_read_file(selected, kPatchArtifactCap));
    ORRIN_ASSIGN_OR_RETURN(const std::string raw_patch, library_patch_json(preset.sound()));
    ORRIN_ASSIGN_OR_RETURN(const std::string raw_effects, library_effects_json(preset.sound()));
    // The raw members describe the preset in its own numbering, the others the sound in the
    // editor's. The remap member connects the two.
    const LibraryMembers record{
        {"effects_sha256", library_json_string(sha256_hex(editor_effects))},
        {"history", history},
        {"patch_sha256", library_json_string(sha256_hex(saved))},
        {"raw_effects_sha256", library_json_string(sha256_hex(raw_effects))},
        {"raw_patch_sha256", library_json_string(sha256_hex(raw_patch))},
        {"raw_pcm_equal", library_json_bool(true)},
        {"remap", remap},
    };
    return library_members_json(record, json::Layout::Compact);
}

Result<std::string, BoxedError> check_library_recipe(AcceptanceUi& driver, const fs::path& folder,
                                                     const fs::path& library_folder, std::string_view request_bytes,
                                                     std::span<const std::string> candidate_texts, std::uint32_t rate) {
    // Restores the selected preset's recipe twice, once in a private session and once through the
    // UI, and compares the two at each stage. It then regenerates the batch, holds it against the
    // expected one and against the original candidates, and hands candidate 2 on to be written as
    // the bound preset.
    AppState& state = driver.state();
    const auto entry = library_selected_entry(state);
    if (!entry) return fail(acceptance_error("recipe selection lost"));
    if (!state.panels.sound_metadata.selection_loaded) return fail(acceptance_error("recipe revision lost"));
    // Loaded by the digest the panel holds, so the expectation is built from the revision the user
    // has selected.
    ORRIN_ASSIGN_OR_RETURN_WITH(
        const sd::PresetDocument preset,
        infra::PresetLibrary::load_preset(library_folder.string(), {entry->file_name, entry->in_trash},
                                          state.panels.sound_metadata.selection_digest, std::nullopt),
        [](infra::StoreError e) { return BoxedError::text(e.message()); });
    // The private session takes over the editor's sound, reservations and allocation history. With
    // any of these missing, new identities could be numbered differently and the comparisons below
    // would fail for no fault in the restore. It must also be opened before the click changes the
    // editor.
    ORRIN_ASSIGN_OR_RETURN_WITH(
        sd::EditSession expectation,
        sd::EditSession::open_with_history(state.edit.current(), kHistoryDepth, kHistoryBudget,
                                           state.edit.reservations(), state.edit.allocation_history()),
        library_boxed<sd::AuthoringError>);
    if (!preset.recipe()) return fail(acceptance_error("variation recipe lost"));
    ORRIN_ASSIGN_OR_RETURN_WITH(
        sd::RestoredVariation restored,
        sd::restore_variation_replay(*preset.recipe(), expectation.begin("Expected fresh recipe baseline"), true),
        library_boxed<sd::PresetError>);
    // After this commit the private session's current sound is the restored baseline, which the
    // editor must match once the click has been handled.
    ORRIN_TRY_WITH(expectation.commit(std::move(restored.edit)), library_boxed<sd::AuthoringError>);
    ORRIN_ASSIGN_OR_RETURN_WITH(const sd::BoundTransaction bound,
                                sd::bind_replay_history({std::move(restored.follow_up), restored.binding},
                                                        expectation.begin("Expected replay")),
                                library_boxed<sd::VariationError>);
    ORRIN_ASSIGN_OR_RETURN_WITH(
        const sd::VariationBatch expected,
        sd::resample_variation(bound, expectation.begin("Expected replay"), restored.binding->bound_request),
        library_boxed<sd::VariationError>);

    ORRIN_TRY(acceptance_step(driver.click_element("library-recipe")));
    ORRIN_TRY(acceptance_step(driver.wait_authoring_worker()));
    {
        ORRIN_ASSIGN_OR_RETURN(const std::string a, library_patch_json(state.edit.current()));
        ORRIN_ASSIGN_OR_RETURN(const std::string b, library_patch_json(expectation.current()));
        ORRIN_ASSIGN_OR_RETURN(const std::string c, library_effects_json(state.edit.current()));
        ORRIN_ASSIGN_OR_RETURN(const std::string d, library_effects_json(expectation.current()));
        // The recipe also brings back the sample rate it was made with, so the preview rate is
        // part of the restored state.
        if (a != b || c != d || state.edit.reservations() != expectation.reservations() || state.preview_rate != rate) {
            return fail(acceptance_error("recipe restoration changed baseline or rate"));
        }
    }
    // The library window lies over the Variations window that the restore opened.
    library_set_library_panel(driver, false);
    ORRIN_TRY(acceptance_step(driver.click_element("variation-generate")));
    ORRIN_TRY(acceptance_step(driver.wait_authoring_worker()));
    // Fetched after the wait, since generation puts a new batch into the state.
    const sd::VariationBatch* batch = library_batch_of(state);
    if (batch == nullptr) return fail(BoxedError::text(state.status));
    // A regenerated batch names the restored identities; its origin keeps the
    // request as the recipe authored it, which is what "request.json" holds.
    const sd::VariationRequest& authored = batch->origin ? *batch->origin->request : *batch->variation_request();
    auto request = authored.serialize(json::Layout::Pretty);
    // Selection 2 is the third candidate, the one saved with the recipe. It must come back by
    // itself, as no candidate is clicked in this function.
    if (!request || *request != request_bytes || state.panels.variations.selected != 2) {
        return fail(acceptance_error("restored exact recipe or candidate selection differs"));
    }
    const std::size_t count = std::min({batch->candidates.size(), candidate_texts.size(), expected.candidates.size()});
    // Three renditions meet here. The UI's batch must equal the private one in text, as both
    // number identities alike. The original candidate may carry other identities, so it is
    // compiled from its stored text and compared by sound only.
    for (std::size_t i = 0; i < count; ++i) {
        const sd::SoundDocument& mine = batch->candidates[i].document;
        const sd::SoundDocument& theirs = expected.candidates[i].document;
        ORRIN_ASSIGN_OR_RETURN(const std::string a, library_patch_json(mine));
        ORRIN_ASSIGN_OR_RETURN(const std::string b, library_patch_json(theirs));
        ORRIN_ASSIGN_OR_RETURN(const std::string c, library_effects_json(mine));
        ORRIN_ASSIGN_OR_RETURN(const std::string d, library_effects_json(theirs));
        if (a != b || c != d)
            return fail(acceptance_error("restored generation differs from its fixed correspondence"));
        ORRIN_ASSIGN_OR_RETURN_WITH(const auto compiled, synth::compile_patch_json(candidate_texts[i]),
                                    library_boxed<synth::PatchError>);
        auto created = service::render_audition_checked(compiled, rate);
        if (!created) return fail(BoxedError::text(created.error().message()));
        ORRIN_ASSIGN_OR_RETURN(const service::Audition fresh, library_render(mine, rate));
        if (pcm_le_bytes(created->samples) != pcm_le_bytes(fresh.samples)) {
            return fail(acceptance_error("fresh recipe correspondence changed original PCM"));
        }
    }
    const sd::Metadata metadata = preset.metadata();
    // Applies to the regenerated batch, not to the original one, so the bound preset carries the
    // restored identities and their history.
    ORRIN_ASSIGN_OR_RETURN_WITH(const sd::AppliedCandidate applied, sd::apply_variation_candidate(*batch, 2),
                                [](sd::CandidateError e) { return BoxedError::text(sd::message(e)); });
    return write_bound_artifacts(folder, metadata, applied, rate);
}

// ---- The create run ----

AcceptanceStatus library_acceptance_create(const fs::path& dir, std::string_view fixture, std::uint32_t rate,
                                           std::string_view quality) {
    ORRIN_ASSIGN_OR_RETURN(const fs::path folder, make_canonical_acceptance_folder(dir));
    ORRIN_ASSIGN_OR_RETURN_WITH(const synth::Patch fixture_design, service::fixture_patch(fixture),
                                [](service::UnknownFixture e) { return BoxedError::text(e.message()); });
    // Refused early, with the fixture name, so a mistyped argument costs no UI work.
    if (quality != "X1" && quality != "X2" && quality != "X4") return fail(acceptance_error("expected X1/X2/X4"));
    // The variation form's ranges, before anything is written.
    ORRIN_TRY(choose_variation_targets(fixture_design, rate, "no node"));

    AcceptanceUi driver = AcceptanceUi::attach_context(app_state_default());
    driver.set_screen({1000.0f, 650.0f});
    AppState& state = driver.state();
    // The editor starts from the fixture with fresh reservations, so the identities in a run do
    // not depend on what the default state held.
    ORRIN_ASSIGN_OR_RETURN_WITH(sd::EditSession session,
                                sd::EditSession::open(fixture_design, kHistoryDepth, kHistoryBudget,
                                                      sd::IdentityReservations::fresh(), std::nullopt),
                                library_boxed<sd::AuthoringError>);
    state.edit = std::move(session);
    state.preview_rate = rate;

    // This save also sets the savepoint, without which the later clean-editor tests could not
    // pass.
    if (!save_current_sound(state, folder / out::kBoundPatch)) return fail(BoxedError::text(state.status));
    const sd::SoundDocument baseline = state.edit.current();
    // The reference for the rest of the run: saving a candidate must leave the editor at this
    // text, and undoing the apply must bring it back.
    ORRIN_ASSIGN_OR_RETURN(const std::string editor_json, library_patch_json(baseline));

    const fs::path library_folder = folder / out::kLibraryFolder;
    // The library makes the folder itself: anything already there, a link too, is refused.
    ORRIN_TRY(require_absent(library_folder));
    if (auto refused = open_library_folder(state, library_folder.string())) return fail(acceptance_error(*refused));
    ORRIN_TRY(acceptance_step(driver.wait_authoring_worker()));
    // The link itself is examined and not its target, so even a dangling link counts as something
    // created.
    if (fs::exists(fs::symlink_status(library_folder))) {
        return fail(acceptance_error("scanning missing library created it"));
    }

    ORRIN_ASSIGN_OR_RETURN(const LibraryPick baseline_entry, save_library_baseline(driver));

    ORRIN_TRY(library_open_menu(driver, "menu-design", "variations-open"));
    ORRIN_TRY(acceptance_step(driver.click_element("variations-open")));
    ORRIN_TRY(fill_variation_form(driver, fixture_design, rate));
    ORRIN_TRY(acceptance_step(driver.click_element("variation-generate")));
    ORRIN_TRY(acceptance_step(driver.wait_authoring_worker()));
    // The index counts from 0, so this is the candidate later titled "Candidate 3". The same 2 is
    // expected again from the restored recipe.
    ORRIN_TRY(acceptance_step(driver.click_element("variation-candidate:2")));
    const sd::VariationBatch* batch = library_batch_of(state);
    if (batch == nullptr) return fail(BoxedError::text(state.status));
    if (batch->candidates.size() < 3) return fail(acceptance_error("candidate preset not selected"));
    // A copy, because the batch in the state is replaced when the recipe regenerates it, while
    // this sound is still to be rendered at the end.
    const sd::SoundDocument candidate = batch->candidates[2].document;

    ORRIN_ASSIGN_OR_RETURN_WITH(const std::string request_bytes,
                                batch->variation_request()->serialize(json::Layout::Pretty),
                                library_boxed<json::Error>);
    // Every candidate is kept as text for the same reason: the recipe check compiles these
    // originals after their batch is gone.
    std::vector<std::string> candidate_texts;
    for (const sd::VariationCandidate& c : batch->candidates) {
        ORRIN_ASSIGN_OR_RETURN(std::string text, library_patch_json(c.document));
        candidate_texts.push_back(std::move(text));
    }
    ORRIN_TRY(write_acceptance_artifact(folder / out::kRequest, request_bytes));
    {
        json::Writer w(json::Layout::Pretty);
        w.begin_array();
        // Each patch is stored as a string inside the array, not as a nested object, so the replay
        // recovers its exact bytes to compare.
        for (const std::string& text : candidate_texts) w.string(text);
        w.end_array();
        ORRIN_ASSIGN_OR_RETURN_WITH(const std::string list, std::move(w).finish(), library_boxed<json::Error>);
        ORRIN_TRY(write_acceptance_artifact(folder / out::kCandidates, list));
    }

    // Closes the Variations window before the library window opens, so that neither covers the
    // widgets of the other.
    state.windows.variations_open = false;
    state.panels.variations.open = false;
    driver.settle();
    library_set_library_panel(driver, true);

    ORRIN_TRY(acceptance_step(driver.submit_text("library-title", "Candidate 3")));
    ORRIN_TRY(acceptance_step(driver.click_element("library-save-candidate")));
    ORRIN_TRY(acceptance_step(driver.wait_authoring_worker()));
    const auto candidate_entry = library_selected_entry(state);
    if (!candidate_entry) return fail(acceptance_error("candidate preset not selected"));
    // Kept from before the rename: a new title must change the stored metadata but not the file
    // that identifies the entry.
    const std::string candidate_id = candidate_entry->file_name;
    {
        ORRIN_ASSIGN_OR_RETURN(const std::string now, library_patch_json(state.edit.current()));
        if (now != editor_json || !library_editor_clean(state))
            return fail(acceptance_error("candidate save changed editor"));
    }

    ORRIN_TRY(acceptance_step(driver.submit_text("library-title", "深沉 · Candidate 3")));
    ORRIN_TRY(acceptance_step(driver.click_element("library-save-metadata")));
    ORRIN_TRY(acceptance_step(driver.wait_authoring_worker()));
    if (const auto renamed = library_selected_entry(state); !renamed || renamed->file_name != candidate_id) {
        return fail(acceptance_error("metadata rename changed identity"));
    }

    // The first word is in the title just stored, the second among the tags typed for the
    // baseline; only the title has been typed anew since. The favourites filter is added on top,
    // and the entry must still be listed.
    ORRIN_TRY(acceptance_step(driver.submit_text("library-search", "深沉 dark")));
    ORRIN_TRY(acceptance_step(driver.click_element("library-favorites")));
    // The listing names an entry by its kind digit: 0 in the folder.
    const std::string entry_element = "library-entry:0:" + candidate_id;
    ORRIN_ASSIGN_OR_RETURN_WITH(const AcceptanceElement found, driver.find_element(entry_element), BoxedError::text);
    const std::uint64_t entry_widget_id = found.widget_id;
    ORRIN_TRY(acceptance_step(driver.click_element(entry_element)));
    if (!state.panels.sound_metadata.selection || !state.panels.sound_metadata.selection_loaded) {
        return fail(acceptance_error("no revision"));
    }
    // Copied at once, since the panel's digest follows the selection and later steps change that.
    const infra::Digest captured = state.panels.sound_metadata.selection_digest;

    const fs::path exported = folder / out::kCandidatePreset;
    // With false the selected entry is exported as a preset to the given path. With true, below, a
    // preview WAV is written there. The worker is waited for after each, because the files are
    // read later in the run.
    if (auto refused = queue_library_name_operation(state, exported.string(), false)) {
        return fail(acceptance_error(*refused));
    }
    ORRIN_TRY(acceptance_step(driver.wait_authoring_worker()));
    if (auto refused = queue_library_name_operation(state, (folder / out::kBackgroundPreview).string(), true)) {
        return fail(acceptance_error(*refused));
    }
    ORRIN_TRY(acceptance_step(driver.wait_authoring_worker()));
    // Neither operation may apply the sound to the editor: it must still be at its savepoint with
    // nothing to undo.
    if (!library_editor_clean(state) || !state.edit.undo_history().empty()) {
        return fail(acceptance_error("preview or portable export applied sound"));
    }

    ORRIN_ASSIGN_OR_RETURN(const std::string applied, check_library_adoption(driver, folder, exported, rate));

    // The library window lies over the menu bar at the smallest size.
    library_set_library_panel(driver, false);
    ORRIN_TRY(library_open_menu(driver, "menu-edit", "undo"));
    ORRIN_TRY(acceptance_step(driver.click_element("undo")));
    {
        ORRIN_ASSIGN_OR_RETURN(const std::string now, library_patch_json(state.edit.current()));
        // One undo must bring back the first patch and empty the history, which shows the apply
        // was a single step. The editor must not be clean here, because the savepoint moved to the
        // adopted sound when that was saved.
        if (now != editor_json || !state.edit.undo_history().empty() || library_editor_clean(state)) {
            return fail(acceptance_error("library apply was not one undo step"));
        }
    }
    ORRIN_TRY(library_open_menu(driver, "menu-edit", "redo"));
    ORRIN_TRY(acceptance_step(driver.click_element("redo")));
    // Redo returns to the adopted sound, where the savepoint was set, so the editor is clean again
    // without another save.
    if (!library_editor_clean(state)) return fail(acceptance_error("redo lost saved editor state"));

    library_set_library_panel(driver, true);
    // The same button works both ways: the first click sends the selected entry to the trash and
    // the second brings it back.
    ORRIN_TRY(acceptance_step(driver.click_element("library-move")));
    ORRIN_TRY(acceptance_step(driver.wait_authoring_worker()));
    if (const auto trashed = library_selected_entry(state); !trashed || !trashed->in_trash) {
        return fail(acceptance_error("trash failed"));
    }
    ORRIN_TRY(acceptance_step(driver.click_element("library-move")));
    ORRIN_TRY(acceptance_step(driver.wait_authoring_worker()));
    const auto restored = library_selected_entry(state);
    if (!restored) return fail(acceptance_error("restore selection lost"));
    // The way back from the trash names the file anew: the record names the file there now.
    const std::string stored_candidate_id = restored->file_name;
    ORRIN_ASSIGN_OR_RETURN(const std::string exported_bytes, library_read_file(exported, kPresetArtifactCap));
    if (restored->in_trash) return fail(acceptance_error("restore changed stored bytes"));
    {
        auto stored = library_read_file(library_folder / restored->file_name, kPresetArtifactCap);
        // The export was made before the trip through the trash, so equal bytes show that moving
        // the entry out and back changed nothing in the file.
        if (!stored || *stored != exported_bytes) return fail(acceptance_error("restore changed stored bytes"));
    }

    if (auto refused = queue_preset_import(state, exported.string())) return fail(acceptance_error(*refused));
    ORRIN_TRY(acceptance_step(driver.wait_authoring_worker()));
    {
        const auto listing = state.library.listing();
        // Three entries are the baseline, the candidate and the imported copy. Two would mean that
        // the import had merged with or replaced the preset it was exported from.
        if (listing == nullptr || listing->entries.size() != 3) {
            return fail(acceptance_error("import was not a separate copy"));
        }
    }

    ORRIN_ASSIGN_OR_RETURN(const std::string bound,
                           check_library_recipe(driver, folder, library_folder, request_bytes, candidate_texts, rate));

    // Rendered from the copies taken earlier, so the applies and restores in between cannot affect
    // these artifacts.
    ORRIN_ASSIGN_OR_RETURN(const std::string baseline_sound,
                           library_acceptance_output(folder, out::kLibrarySounds[0], baseline, rate));
    ORRIN_ASSIGN_OR_RETURN(const std::string candidate_sound,
                           library_acceptance_output(folder, out::kLibrarySounds[1], candidate, rate));
    {
        ORRIN_ASSIGN_OR_RETURN(const std::string preview,
                               library_read_file(folder / out::kBackgroundPreview, kProjectArtifactCap));
        ORRIN_ASSIGN_OR_RETURN(
            const std::string wav,
            library_read_file(folder / (std::string(out::kLibrarySounds[1]) + ".wav"), kProjectArtifactCap));
        // The worker rendered the preview from the stored preset and this function rendered the
        // WAV from the candidate in memory, so equality ties the library entry to the sound it was
        // saved from.
        if (preview != wav) return fail(acceptance_error("background preview WAV differs"));
    }

    {
        const auto listing = state.library.listing();
        // Points into the listing, which therefore has to stay in scope until the entry has been
        // loaded.
        const infra::PresetEntry* found_entry = nullptr;
        if (listing != nullptr) {
            for (const infra::PresetEntry& e : listing->entries) {
                if (e.identity == infra::PresetFileIdentity{baseline_entry.file_name, baseline_entry.in_trash}) {
                    found_entry = &e;
                }
            }
        }
        if (found_entry == nullptr) return fail(acceptance_error("baseline preset not selected"));
        // Loaded by its listed digest and encoded again. The baseline preset goes into the folder
        // beside the candidate's, so the replay can treat both sounds alike.
        ORRIN_ASSIGN_OR_RETURN_WITH(const sd::PresetDocument stored,
                                    infra::PresetLibrary::load_preset(library_folder.string(), found_entry->identity,
                                                                      found_entry->digest, std::nullopt),
                                    [](infra::StoreError e) { return BoxedError::text(e.message()); });
        ORRIN_ASSIGN_OR_RETURN_WITH(const std::string encoded, sd::encode_preset(stored),
                                    library_boxed<sd::PresetError>);
        ORRIN_TRY(write_acceptance_artifact(folder / out::kBaselinePreset, encoded));
    }

    // Digests of the preset and candidate files are taken from what is on disk now, which is what
    // the replay will read.
    ORRIN_ASSIGN_OR_RETURN(const std::string preset_file, library_read_file(exported, kPresetArtifactCap));
    ORRIN_ASSIGN_OR_RETURN(const std::string baseline_file,
                           library_read_file(folder / out::kBaselinePreset, kPresetArtifactCap));
    ORRIN_ASSIGN_OR_RETURN(const std::string candidates_file,
                           library_read_file(folder / out::kCandidates, kProjectArtifactCap));
    // The fixed true members hold no measurement: a failed check returns before this point, so a
    // record exists only for a run that passed. The pid lets a reader tell the creating process
    // from the replaying one.
    const LibraryMembers record{
        {"actual_widgets", library_json_bool(true)},
        {"applied", applied},
        {"baseline_preset_sha256", library_json_string(sha256_hex(baseline_file))},
        {"bound", bound},
        {"candidate_id", library_json_string(stored_candidate_id)},
        {"candidates_sha256", library_json_string(sha256_hex(candidates_file))},
        {"captured_revision", library_revision_json(captured)},
        {"entry_widget_id", library_json_u64(entry_widget_id)},
        {"factory", library_json_string(fixture)},
        {"library_copy_preserved_savepoint", library_json_bool(true)},
        {"minimum_size", library_json_bool(true)},
        {"one_undo", library_json_bool(true)},
        {"physical_device", library_json_bool(false)},
        {"pid", library_json_u64(static_cast<std::uint64_t>(::getpid()))},
        {"preset_sha256", library_json_string(sha256_hex(preset_file))},
        {"quality", library_json_string(quality)},
        {"rate", library_json_u64(rate)},
        {"recipe_candidate", library_json_u64(2)},
        {"recipe_exact", library_json_bool(true)},
        {"request_sha256", library_json_string(sha256_hex(request_bytes))},
        {"sounds", "[" + baseline_sound + "," + candidate_sound + "]"},
    };
    ORRIN_ASSIGN_OR_RETURN(const std::string pretty, library_members_json(record, json::Layout::Pretty));
    ORRIN_ASSIGN_OR_RETURN(const std::string compact, library_members_json(record, json::Layout::Compact));
    // The file gets the indented form and standard output a single line with the same members.
    ORRIN_TRY(write_acceptance_artifact(folder / out::kCreateRecord, pretty));
    return service::write_output(stdout, compact + "\n");
}

// ---- The replay ----

namespace {

// Paired by index with the library sound names: 0 is the baseline, 1 the candidate.
constexpr std::string_view kLibraryPresetDigestKeys[] = {"baseline_preset_sha256", "preset_sha256"};

// Carries a member of the create record over with its JSON type intact. A missing one becomes
// null, so the replay record keeps its set of keys.
std::string library_copied(const json::Value& root, std::string_view key) {
    const auto value = library_member(root, key);
    if (!value) return "null";
    return library_compact_json([&](json::Writer& w) { w.value(*value); });
}

// The recipe's regeneration against the stored request and candidates.
AcceptanceStatus library_replay_recipe(const fs::path& dir, const json::Value& root, const sd::PresetDocument& preset) {
    // The caller must have made sure that the preset has a recipe, because it is read through the
    // pointer here.
    const sd::SavedVariation& saved = *preset.recipe();
    ORRIN_ASSIGN_OR_RETURN_WITH(RecipeBaselineSound baseline, read_recipe_baseline(saved.recipe),
                                library_boxed<sd::PresetError>);
    sd::EditSession session = library_fresh_session(baseline.baseline);
    // The request inside the recipe must serialize to the very bytes stored beside it, which is
    // tested before the longer work of generating.
    ORRIN_ASSIGN_OR_RETURN(const std::string request_file, library_read_file(dir / out::kRequest, kPatchArtifactCap));
    ORRIN_ASSIGN_OR_RETURN_WITH(const std::string request, baseline.request.serialize(json::Layout::Pretty),
                                library_boxed<json::Error>);
    if (request != request_file) return fail(acceptance_error("fresh recipe request differs"));
    ORRIN_ASSIGN_OR_RETURN_WITH(const sd::VariationBatch batch,
                                sd::generate_variation_batch(session.begin("Fresh recipe"), baseline.request),
                                library_boxed<sd::VariationError>);
    ORRIN_ASSIGN_OR_RETURN(const std::string candidates_file,
                           library_read_file(dir / out::kCandidates, kProjectArtifactCap));
    // A list cut short would otherwise compare nothing.
    if (!library_digest_equals(root, "candidates_sha256", candidates_file)) {
        return fail(acceptance_error("fresh recipe candidate differs"));
    }
    ORRIN_ASSIGN_OR_RETURN_WITH(const json::Document list, json::Document::parse(candidates_file),
                                library_boxed<json::Error>);
    if (!list.root().is_array()) return fail(library_boxed(list.root().error("expected an array of patch texts")));
    std::vector<std::string_view> texts;
    for (const json::Value item : list.root().elements()) {
        if (!item.is_string()) return fail(library_boxed(item.error("expected a patch text")));
        texts.push_back(item.string());
    }
    // The texts are compared one by one in batch order, so a candidate that is right but in
    // another position fails.
    const std::size_t count = std::min(texts.size(), batch.candidates.size());
    for (std::size_t i = 0; i < count; ++i) {
        ORRIN_ASSIGN_OR_RETURN(const std::string fresh, library_patch_json(batch.candidates[i].document));
        if (fresh != texts[i]) return fail(acceptance_error("fresh recipe candidate differs"));
    }
    ORRIN_ASSIGN_OR_RETURN_WITH(const LoadedVariationRecipe loaded, load_variation_recipe(saved.recipe),
                                library_boxed<sd::PresetError>);
    // Tested before indexing: the number comes from the preset file and need not fit the batch.
    // The candidate it names must then be the preset's own sound.
    if (loaded.candidate >= batch.candidates.size()) {
        return fail(acceptance_error("saved candidate recipe binding differs"));
    }
    ORRIN_ASSIGN_OR_RETURN(const std::string selected, library_patch_json(batch.candidates[loaded.candidate].document));
    ORRIN_ASSIGN_OR_RETURN(const std::string own, library_patch_json(preset.sound()));
    if (selected != own) return fail(acceptance_error("saved candidate recipe binding differs"));
    return {};
}

}  // namespace

AcceptanceStatus library_acceptance_replay(const fs::path& dir) {
    // Uses nothing but the files in the folder. Each sound is checked against its digests,
    // rendered again and replayed from its project, then the bound preset and the library folder
    // follow. The replay record is written last, after every check has passed.
    ORRIN_ASSIGN_OR_RETURN(const std::string create_text,
                           library_read_file(dir / out::kCreateRecord, kCreateRecordCap));
    ORRIN_ASSIGN_OR_RETURN_WITH(const json::Document create, json::Document::parse(create_text),
                                library_boxed<json::Error>);
    const json::Value root = create.root();
    const auto rate_value = library_member(root, "rate");
    // An integer beyond 32 bits is refused rather than cut to its low bits.
    if (!rate_value || !rate_value->is_integer() || rate_value->number() < 0.0 || rate_value->number() > 4294967295.0) {
        return fail(acceptance_error("no rate"));
    }
    // A double holds each 32-bit integer exactly, so a rate such as 48000 comes through the cast
    // unchanged.
    const auto rate = static_cast<std::uint32_t>(rate_value->number());
    const auto sounds = library_member(root, "sounds");

    std::uint64_t frames = 0;
    for (std::size_t i = 0; i < 2; ++i) {
        const std::string name(out::kLibrarySounds[i]);
        ORRIN_ASSIGN_OR_RETURN(const std::string preset_file,
                               library_read_file(dir / (name + ".bnpreset"), kPresetArtifactCap));
        ORRIN_ASSIGN_OR_RETURN_WITH(const sd::PresetDocument preset, sd::decode_preset(preset_file),
                                    library_boxed<sd::PresetError>);
        if (!library_digest_equals(root, kLibraryPresetDigestKeys[i], preset_file))
            return fail(acceptance_error("preset bytes changed"));
        ORRIN_ASSIGN_OR_RETURN(const std::string patch,
                               library_read_file(dir / (name + ".bnpatch"), kPatchArtifactCap));
        ORRIN_ASSIGN_OR_RETURN(const std::string pcm, library_read_file(dir / (name + ".f32le"), kProjectArtifactCap));
        ORRIN_ASSIGN_OR_RETURN(const std::string project,
                               library_read_file(dir / (name + ".bnproj"), kProjectArtifactCap));
        std::optional<json::Value> sound;
        if (sounds && sounds->is_array()) {
            std::size_t index = 0;
            // The array is walked with a counter to reach the item at this index. With too few
            // items, sound stays empty and the test below reports it.
            for (const json::Value item : sounds->elements()) {
                if (index++ == i) sound = item;
            }
        }
        // Gives the reference something to bind to when the sound is absent. It is not read in
        // that case, because the missing sound ends the condition first.
        const json::Value none = create.root();
        const json::Value& entry = sound ? *sound : none;
        if (!sound || !library_digest_equals(entry, "patch_sha256", patch) ||
            !library_digest_equals(entry, "pcm_sha256", pcm) ||
            !library_digest_equals(entry, "project_sha256", project)) {
            return fail(acceptance_error("sound artifact digest changed"));
        }
        // The stored patch must be what the preset contains, so the render below, made from the
        // preset, can be judged against the PCM written for the patch.
        ORRIN_ASSIGN_OR_RETURN(const std::string own, library_patch_json(preset.sound()));
        if (own != patch) return fail(acceptance_error("portable preset changed authoring bits"));
        auto audition = service::render_audition_checked(preset.sound().patch(), rate);
        if (!audition) return fail(BoxedError::text(audition.error().message()));
        ORRIN_ASSIGN_OR_RETURN(const std::string fresh_project, library_project_bytes(audition->project));
        if (pcm_le_bytes(audition->samples) != pcm || fresh_project != project) {
            return fail(acceptance_error("fresh portable sound differs"));
        }
        ORRIN_ASSIGN_OR_RETURN(const std::string replayed, library_replayed_pcm(project));
        if (replayed != pcm) return fail(acceptance_error("portable project PCM differs"));
        // The total covers the two library sounds and, further down, the bound one, each counted
        // in stereo frames.
        frames += audition->samples.size() / 2;
        if (preset.recipe()) ORRIN_TRY(library_replay_recipe(dir, root, preset));
    }

    const auto bound = library_member(root, "bound");
    if (bound) {
        ORRIN_ASSIGN_OR_RETURN(const std::uint64_t bound_frames, replay_bound_artifacts(dir, *bound, rate));
        frames += bound_frames;
    }

    // A library reached through a link would be written outside the folder,
    // and the library takes its lock file only as a file of the folder.
    ORRIN_TRY(require_folder_if_present(dir / out::kLibraryFolder));
    ORRIN_TRY(require_file_if_present(dir / out::kLibraryFolder / infra::kLockFileName));
    ORRIN_TRY(require_folder_if_present(dir / out::kLibraryFolder / infra::kTrashFolderName));
    auto library = infra::PresetLibrary::open((dir / out::kLibraryFolder).string());
    if (!library) return fail(BoxedError::text(library.error().message()));
    // A file that the library cannot read is listed as a problem and not as an entry, so both
    // lists are tested.
    if (library->entries.size() != 3 || !library->problems.empty()) {
        return fail(acceptance_error("fresh catalogue lost library entries"));
    }
    // "candidate_id" names a listed preset (never a path of its own) holding the candidate's bytes.
    const auto candidate_id = library_member(root, "candidate_id");
    // Only the listed names are compared, and trashed entries are passed over because the file is
    // read from the library folder itself. A missing or non-text candidate_id matches no entry.
    const auto named = std::find_if(library->entries.begin(), library->entries.end(), [&](const auto& e) {
        return candidate_id && candidate_id->is_string() && !e.identity.in_trash &&
               e.identity.file_name == candidate_id->string();
    });
    if (named == library->entries.end()) return fail(acceptance_error("candidate_id names no library preset"));
    ORRIN_ASSIGN_OR_RETURN(
        const std::string named_bytes,
        library_read_file(dir / out::kLibraryFolder / named->identity.file_name, kPresetArtifactCap));
    // This key holds the digest of the exported candidate, so the library's copy has to be the
    // same file byte for byte.
    if (!library_digest_equals(root, "preset_sha256", named_bytes)) {
        return fail(acceptance_error("candidate_id names no library preset"));
    }

    const LibraryMembers record{
        {"exact_bound_cold_replay", library_json_bool(bound.has_value())},
        {"exact_fresh_pcm", library_json_bool(true)},
        {"exact_preset_patch", library_json_bool(true)},
        {"exact_project_pcm", library_json_bool(true)},
        {"exact_recipe_candidates", library_json_bool(true)},
        {"factory", library_copied(root, "factory")},
        {"frames", library_json_u64(frames)},
        {"library_entries", library_json_u64(3)},
        {"physical_device", library_json_bool(false)},
        {"pid", library_json_u64(static_cast<std::uint64_t>(::getpid()))},
        {"quality", library_copied(root, "quality")},
        {"rate", library_json_u64(rate)},
    };
    ORRIN_ASSIGN_OR_RETURN(const std::string pretty, library_members_json(record, json::Layout::Pretty));
    ORRIN_ASSIGN_OR_RETURN(const std::string compact, library_members_json(record, json::Layout::Compact));
    ORRIN_TRY(write_acceptance_artifact(dir / out::kReplayRecord, pretty));
    return service::write_output(stdout, compact + "\n");
}

// The argument list must reach at least index 4: 1 is the folder, 2 the fixture and 4 the quality,
// while the rate is taken from its own field.
Status<BoxedError> library_create_handler(const AcceptanceArgs& args) {
    return library_acceptance_create(args.args[1], args.args[2], args.rate, args.args[4]);
}

// Needs only the folder at index 1; the rate comes from the create record.
Status<BoxedError> library_replay_handler(const AcceptanceArgs& args) {
    return library_acceptance_replay(args.args[1]);
}

}  // namespace orrin::vale::app
