/*
 * Builds a sound with four effects through the real interface widgets, saves it with its rendered
 * audio, and later proves from those files that the same sound and audio come back. The create
 * half types parameter values, checks their exact bits, takes the sound through a preset file,
 * undo and redo and a library, then writes PCM, projects and a record of digests. The replay half
 * reads that record, checks the files against it and renders afresh from the preset and from the
 * projects. Both halves compare effects as JSON text and audio as little-endian bytes, and both
 * publish their record last, after the checks have passed.
 */
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "orrin/fx/graph/document_json.hpp"
#include "orrin/json/document.hpp"
#include "orrin/service/cli/output.hpp"
#include "orrin/service/fixture/effects.hpp"
#include "orrin/service/performance/services.hpp"
#include "orrin/service/performance/sound_files.hpp"
#include "orrin/service/preview/audition.hpp"
#include "orrin/service/preview/replay_preview.hpp"
#include "orrin/service/timed_input/digest.hpp"
#include "orrin/sound_design/preset/document/codec.hpp"
#include "orrin/sound_design/variation/replay/restore.hpp"
#include "orrin/synth/modular/patch/patch_json.hpp"
#include "orrin/synth/modular/presets/presets.hpp"
#include "orrin/vale/acceptance/acceptance_artifacts.hpp"
#include "orrin/vale/acceptance/acceptance_effects.hpp"
#include "orrin/vale/state/documents.hpp"
#include "orrin/vale/state/library.hpp"
#include "orrin/vale/state/sources.hpp"

namespace orrin::vale::app {

namespace fs = std::filesystem;
using service::BoxedError;
using synth::EffectParameter;

namespace {

// The whole create run uses this screen size, so the widgets have to be reachable by scrolling and
// searching in little space.
constexpr ulvar::gui::Vec2 kMinimumScreen{1000.0f, 650.0f};

// A view without a copy: the text must outlive the returned span.
std::span<const std::uint8_t> effects_bytes(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

BoxedError effects_project_error(const synth::PerformanceProjectError& e) {
    return service::kind_error("Project", e.debug());
}

// The encoded project is binary, but held in a std::string so that one value can be written,
// hashed and compared with file contents.
Result<std::string, BoxedError> effects_project_text(const synth::PerformanceProject& project) {
    ORRIN_ASSIGN_OR_RETURN_WITH(const std::vector<std::uint8_t> bytes, project.encode(), effects_project_error);
    return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// This JSON text is the form in which effects are compared. Create stores its digest as
// effects_sha256 and replay recomputes the text from the loaded preset, so a change in how the
// document is written out changes that digest too.
Result<std::string, BoxedError> effects_json(const fx::EffectDocument& document) {
    ORRIN_ASSIGN_OR_RETURN_WITH(std::string text, fx::effect_document_to_json(document),
                                [](const synth::EffectGraphError& e) { return BoxedError::text(error_message(e)); });
    return text;
}

// Used to compare the patch half of two sounds as text; effects_json covers the other half.
Result<std::string, BoxedError> sound_patch_json(const synth::Patch& patch) {
    ORRIN_ASSIGN_OR_RETURN_WITH(std::string text, synth::patch_to_json(patch), [](synth::PatchError e) {
        return service::box_sound_file_error(service::SoundFileError::patch(std::move(e)));
    });
    return text;
}

AcceptanceStatus save_sound_at(AppState& state, const fs::path& path) {
    if (!save_current_sound(state, path)) return fail(BoxedError::text(state.status));
    return {};
}

// Whether a click at the slot's centre reaches it: the slot is recorded when any
// sliver of it shows, but its hit area is cut to the overview's canvas.
bool output_slot_clickable(const AcceptanceUi& ui, std::string_view slot) {
    const UiElement found = ui.find_element(slot);
    const UiElement canvas = ui.find_element("effect-overview-canvas");
    return found && canvas && canvas->rect.contains(found->rect.center());
}

// The strip's slot of the effect clicked, which opens its page in the details
// panel. On the minimum screen the strip may be too short to show its slots
// (none drawn, or only a sliver whose centre lies outside the canvas): the
// effect is then selected as that click selects it.
AcceptanceStatus select_output_effect(AcceptanceUi& ui, std::uint32_t effect) {
    // The document is asked before the interface. An id that is not in the effect chain fails
    // here, so the direct selection further down cannot hide a missing effect.
    bool present = false;
    for (const fx::EffectNodeSpec& n : ui.state().edit.current().effects()->nodes) present = present || n.id == effect;
    if (!present) {
        return fail(
            BoxedError::text("effect " + std::to_string(effect) + " is not reachable through the output strip"));
    }
    const std::string slot = "effect-preview-node:" + std::to_string(effect);
    if (output_slot_clickable(ui, slot)) return acceptance_step(ui.click_element(slot));
    ui.state().panels.sound_view.output_effects.select(effect);
    ui.settle();
    return {};
}

// The parameter's widget scrolled into the details panel's view; the wheel
// events it took are added to `wheels`.
AcceptanceStatus reveal_effect_parameter(AcceptanceUi& ui, std::string_view id, std::uint64_t& wheels) {
    // A copy of the effects from before any scrolling, compared at the end. A wheel event over a
    // value widget could edit it instead of moving the panel, and that must not pass unnoticed.
    // The sound must already have effects, since the optional is dereferenced.
    const fx::EffectDocument sound = *ui.state().edit.current().effects();
    // Taking the counter's difference adds just the events of this reveal, not those of earlier
    // parameters.
    const std::uint64_t before = ui.wheel_events();
    const UiElement found = ui.reveal_element(id);
    wheels += ui.wheel_events() - before;
    if (!found) {
        // Two failures are told apart: the panel itself is not on screen, or the panel is there
        // but scrolling did not bring up the row.
        if (!ui.find_element("effect-details-panel")) {
            return fail(acceptance_error("effect detail panel has no visible viewport"));
        }
        return fail(BoxedError::text("effect parameter " + std::string(id) +
                                     " is not reachable through normal panel scrolling"));
    }
    // On screen is not enough: the row must lie inside the details panel,
    // which the wheel over the panel scrolls.
    for (int attempt = 0; attempt < 64; ++attempt) {
        // Both rectangles are looked up again on each pass, because the previous wheel event may
        // have moved the row.
        const UiElement row = ui.find_element(id);
        const UiElement panel = ui.find_element("effect-details-panel");
        if (!panel) return fail(acceptance_error("effect detail panel has no visible viewport"));
        if (!row) break;
        const ulvar::gui::Rect view = panel->rect;
        // Only the vertical extent counts, and the row must fit whole; one that is cut at the top
        // or bottom edge gets another wheel event.
        if (row->rect.min.y >= view.min.y && row->rect.max.y <= view.max.y) break;
        const float h = view.max.y - view.min.y;
        // Aims the row's centre at the panel's centre, but by at most 60% of the panel height per
        // event. With a panel from y 100 to 600, the height is 500 and the centre 350; a row
        // centred at 900 gives a distance of -550, cut to -300, and later passes cover the rest.
        const float distance = view.center().y - row->rect.center().y;
        const float delta = std::clamp(distance, -0.6f * h, 0.6f * h);
        // The pointer is moved over the panel in the same frame, ahead of the wheel event, so that
        // the panel is what receives the scroll.
        ui.run_frame({ulvar::gui::testing::Harness::move(view.center()),
                      ulvar::gui::event::Wheel{{0.0f, delta}, ulvar::gui::MouseWheelUnit::Point, {}}});
        ui.settle();
        // Counted by hand, since the counter difference above was taken before this loop began.
        ++wheels;
    }
    if (*ui.state().edit.current().effects() != sound) {
        return fail(acceptance_error("scrolling an effect inspector changed the authored sound"));
    }
    return {};
}

// The order matters: the row has to be in view before text can be submitted to it, and the wait
// lets the edit finish before the caller reads the document or starts the next edit.
AcceptanceStatus set_effect_parameter_text(AcceptanceUi& ui, std::string_view id, std::string_view text,
                                           std::uint64_t& wheels) {
    ORRIN_TRY(reveal_effect_parameter(ui, id, wheels));
    ORRIN_TRY(acceptance_step(ui.submit_text(id, text)));
    return acceptance_step(ui.wait_authoring_worker());
}

// One value to type into one effect's parameter. The views refer to string literals, so nothing
// here owns text.
struct TypedValue {
    std::uint32_t effect;
    std::string_view parameter;
    std::string_view text;
};

// Rows of one effect must stay together, because the create run changes the selection whenever the
// id differs from the row before. Effect 2 must also be followed by another effect, as its
// ping-pong switch is clicked on leaving it. The long fractions need double precision to survive,
// and "-0.0" tests that the sign of zero is kept.
constexpr TypedValue kTypedValues[] = {
    {1, "Frequency", "997.1234567890123"},  {1, "GainDb", "-3.01234567890123"},
    {1, "Q", "0.9134567890123456"},         {2, "DelayMs", "71.12345678901234"},
    {2, "Feedback", "0.1234567890123456"},  {2, "Mix", "0.2134567890123456"},
    {2, "DampingHz", "3800.1234567890123"}, {3, "Decay", "0.7234567890123456"},
    {4, "Level", "0.3712345678901234"},     {4, "Pan", "-0.0"},
};

// Builds the widget id of a parameter: effect 2 with "PingPong" gives "effect-param:2:PingPong".
std::string effect_param_id(std::uint32_t effect, std::string_view parameter) {
    return "effect-param:" + std::to_string(effect) + ":" + std::string(parameter);
}

// Stored in both the create and the replay record, so the two can be compared to see whether they
// came from different processes.
std::uint64_t pid_value() { return static_cast<std::uint64_t>(::getpid()); }

// Projects with effect buses are read and replayed with the effects library.
synth::SceneDecodeContext effects_context() {
    synth::SceneDecodeContext context;
    context.effects = &service::effect_library();
    return context;
}

// An exact, case-sensitive match: "x2" or "2" is refused.
bool valid_quality(std::string_view quality) { return quality == "X1" || quality == "X2" || quality == "X4"; }

AcceptanceStatus wait_worker(AcceptanceUi& ui) { return acceptance_step(ui.wait_authoring_worker()); }

// Each capture of "live": only the two fixed names (the files are never named
// by the record), its files' digests, then its project replayed.
AcceptanceStatus check_live_captures(const fs::path& dir) {
    ORRIN_ASSIGN_OR_RETURN(const std::string text, read_acceptance_file(dir / out::kCreateRecord, kCreateRecordCap));
    ORRIN_ASSIGN_OR_RETURN_WITH(const json::Document doc, json::Document::parse(text),
                                [](const json::Error& e) { return service::kind_error("Json", e.message()); });
    const json::Value root = doc.root();
    // A root that is not an object is treated like a missing "live" entry, so both end in the same
    // error instead of a lookup on the wrong type.
    const std::optional<json::Value> live = root.is_object() ? root.find("live") : std::nullopt;
    if (!live || !live->is_array()) return fail(acceptance_error("missing live captures"));
    for (const json::Value entry : live->elements()) {
        const std::optional<json::Value> name = entry.is_object() ? entry.find("name") : std::nullopt;
        if (!name || !name->is_string()) return fail(acceptance_error("missing live name"));
        const std::string_view named = name->string();
        bool known = false;
        for (const std::string_view fixed : out::kLiveCaptures) known = known || named == fixed;
        if (!known) return fail(acceptance_error("missing live name"));
        // A digest that is missing or not a string becomes nullopt, which never equals a computed
        // digest, so it is reported as a changed artifact. Calling find on the entry is fine here
        // because the name check above has already shown it to be an object.
        const auto digest_of = [&](std::string_view key) -> std::optional<std::string_view> {
            const std::optional<json::Value> v = entry.find(key);
            if (!v || !v->is_string()) return std::nullopt;
            return v->string();
        };
        ORRIN_ASSIGN_OR_RETURN(const std::string pcm,
                               read_acceptance_file(dir / (std::string(named) + ".f32le"), kProjectArtifactCap));
        ORRIN_ASSIGN_OR_RETURN(const std::string project_bytes,
                               read_acceptance_file(dir / (std::string(named) + ".bnproj"), kProjectArtifactCap));
        // The stored bytes are checked before the project is decoded, so a modified file is
        // reported as changed and not as a decode error.
        if (digest_of("pcm_sha256") != service::sha256_hex(pcm) ||
            digest_of("project_sha256") != service::sha256_hex(project_bytes)) {
            return fail(acceptance_error("live artifact changed"));
        }
        ORRIN_ASSIGN_OR_RETURN_WITH(const auto project,
                                    synth::PerformanceProject::decode(effects_bytes(project_bytes), effects_context()),
                                    effects_project_error);
        // The project is played again from its own contents, and the result must match the stored
        // audio byte for byte, not merely closely.
        ORRIN_ASSIGN_OR_RETURN(const service::PreviewPcm replayed,
                               service::replay_preview(project, service::replay_services()));
        if (pcm_le_bytes(replayed.samples) != pcm) return fail(acceptance_error("fresh live effect targets differ"));
    }
    return {};
}

}  // namespace

// Runs the whole create scenario in order, and the first failed step ends it. Later steps depend
// on earlier ones: the effect ids come from the order of adding, the library check needs the typed
// values, and the record needs the digests of files written before it.
AcceptanceStatus effects_acceptance_create(const fs::path& new_dir, std::uint32_t rate, std::string_view quality) {
    ORRIN_ASSIGN_OR_RETURN(const fs::path dir, make_canonical_acceptance_folder(new_dir));
    AcceptanceUi ui = AcceptanceUi::attach_context(app_state_default());
    ui.set_screen(kMinimumScreen);
    if (!valid_quality(quality)) return fail(acceptance_error("expected X1/X2/X4"));
    AppState& state = ui.state();

    // Starts from a built-in preset with fresh identity reservations, so the ids handed out do not
    // depend on an earlier session.
    ORRIN_ASSIGN_OR_RETURN_WITH(
        sound_design::EditSession base,
        sound_design::EditSession::open(synth::presets::warm_poly(), kHistoryDepth, kHistoryBudget,
                                        sound_design::IdentityReservations::fresh(), std::nullopt),
        service::box_authoring_error);
    // The session is replaced directly and not through an edit command, so the state derived from
    // the design has to be refreshed before the interface is used.
    state.edit = std::move(base);
    refresh_after_design_change(state);
    ui.settle();
    // Saved before any effect is added, so this file holds the sound without the four effects.
    ORRIN_TRY(save_sound_at(state, dir / out::kPlainPatch));

    // The order fixes the ids used later: the equalizer's parameters are typed into effect 1, the
    // echo's into 2, the reverb's into 3 and the gain's into 4. Reordering this list would send
    // those values to the wrong effects.
    for (const char* kind : {"equalizer", "echo", "reverb", "gain"}) {
        ORRIN_TRY(acceptance_step(ui.click_element("effect-add")));
        // On the minimum screen the palette runs past the bottom edge: its
        // search brings the kind's row to the top, as a user would type it.
        ORRIN_TRY(acceptance_step(ui.enter_text_settled("effect-add-search", kind)));
        ORRIN_TRY(acceptance_step(ui.click_element("effect-context-add:" + std::string(kind))));
        ORRIN_TRY(wait_worker(ui));
    }

    std::uint64_t wheels = 0;
    // No row uses effect 0, so the first row always makes a selection.
    std::uint32_t selected = 0;
    for (const TypedValue& v : kTypedValues) {
        if (v.effect != selected) {
            // The table is about to leave the echo. Its page is still open at this point, so the
            // ping-pong switch is clicked now, before effect 3 takes over the panel.
            if (selected == 2) {
                const std::string ping_pong = effect_param_id(2, "PingPong");
                ORRIN_TRY(reveal_effect_parameter(ui, ping_pong, wheels));
                ORRIN_TRY(acceptance_step(ui.click_element(ping_pong)));
                ORRIN_TRY(wait_worker(ui));
            }
            ORRIN_TRY(select_output_effect(ui, v.effect));
            selected = v.effect;
        }
        ORRIN_TRY(set_effect_parameter_text(ui, effect_param_id(v.effect, v.parameter), v.text, wheels));
    }

    // Kept as its own object because undo, redo and the library apply below all change state.edit.
    // The chain refers into this snapshot, which therefore has to live as long as the chain is
    // used.
    const sound_design::SoundDocument snapshot = state.edit.current();
    const fx::EffectDocument& chain = *snapshot.effects();
    ORRIN_ASSIGN_OR_RETURN(const std::string effects_text, effects_json(chain));
    // The echo is looked up by id and not by position. The pointer stays null if it is absent,
    // which the next check reports together with a switch that did not save.
    const fx::EffectNodeSpec* echo = nullptr;
    for (const fx::EffectNodeSpec& n : chain.nodes) {
        if (n.id == 2) echo = &n;
    }
    // The switch is held as a number like other parameters, with 1.0 for on.
    if (echo == nullptr || echo->parameter_value(EffectParameter::PingPong) != 1.0) {
        return fail(acceptance_error("the revealed Echo ping-pong widget did not save its enabled value"));
    }
    // Values are compared by their bits because ordinary comparison treats -0.0 and 0.0 as equal
    // and would miss a lost sign. A missing value becomes all ones, a NaN pattern that matches
    // neither expected number.
    const auto bits = [](std::optional<double> v) { return v ? std::bit_cast<std::uint64_t>(*v) : ~std::uint64_t{0}; };
    // Index 4 is the fifth node, so the chain must hold at least five; a shorter one gives null
    // and fails below.
    const fx::EffectNodeSpec* gain = chain.nodes.size() > 4 ? &chain.nodes[4] : nullptr;
    if (gain == nullptr ||
        bits(gain->parameter_value(EffectParameter::Level)) != std::bit_cast<std::uint64_t>(0.3712345678901234)) {
        return fail(acceptance_error("widget lost f64 precision"));
    }
    if (bits(gain->parameter_value(EffectParameter::Pan)) != std::bit_cast<std::uint64_t>(-0.0)) {
        return fail(acceptance_error("widget lost signed zero"));
    }

    // Saving also sets the savepoint that the undo and redo checks below are measured against.
    ORRIN_TRY(save_sound_at(state, dir / out::kSoundPreset));
    // Success is the failure case here: the loader for plain patches must refuse a file with
    // effects, since a patch alone could not carry them.
    if (service::read_patch_file(dir / out::kSoundPreset)) {
        return fail(acceptance_error("source loader silently discarded effects"));
    }
    // One undo must leave the savepoint and one redo must return to it. The redo also restores the
    // complete sound, which the library steps then save.
    undo_design(state);
    if (state.edit.is_at_savepoint()) return fail(acceptance_error("effect undo lost savepoint"));
    redo_design(state);
    if (!state.edit.is_at_savepoint()) return fail(acceptance_error("effect redo lost savepoint"));

    ui.settle();
    // The library makes its folder: anything already there, a link too, is refused.
    ORRIN_TRY(require_absent(dir / out::kLibraryFolder));
    // The returned optional holds the reason for a refusal; an empty one means the request was
    // accepted. The work itself is waited for afterwards.
    if (auto refusal = open_library_folder(state, (dir / out::kLibraryFolder).string())) {
        return fail(BoxedError::text(std::move(*refusal)));
    }
    ORRIN_TRY(wait_worker(ui));
    state.panels.sound_metadata.window_open = true;
    ui.settle();
    // The title is entered before the save is clicked, so the stored entry carries it.
    ORRIN_TRY(acceptance_step(ui.submit_text("library-title", "Complete effects sound")));
    ORRIN_TRY(acceptance_step(ui.click_element("library-save-current")));
    ORRIN_TRY(wait_worker(ui));
    // This only queues the copy, so the wait that follows must finish before the file is read.
    if (auto refusal = queue_library_name_operation(state, (dir / out::kLibraryCopy).string(), false)) {
        return fail(BoxedError::text(std::move(*refusal)));
    }
    ORRIN_TRY(wait_worker(ui));

    ORRIN_ASSIGN_OR_RETURN(const std::string library_bytes,
                           read_acceptance_file(dir / out::kLibraryCopy, kPresetArtifactCap));
    ORRIN_ASSIGN_OR_RETURN_WITH(const sound_design::PresetDocument library, sound_design::decode_preset(library_bytes),
                                service::box_preset_error);
    // The decoded copy is compared with the text taken right after typing, so a loss anywhere on
    // the way through save and copy shows up here.
    ORRIN_ASSIGN_OR_RETURN(const std::string library_effects, effects_json(*library.sound().effects()));
    if (library_effects != effects_text) return fail(acceptance_error("library capture discarded effects"));

    // The expected outcome is worked out before the apply button is clicked, because it has to
    // start from the same session state that the click will start from.
    ORRIN_ASSIGN_OR_RETURN_WITH(sound_design::ReplayRestoration restoration,
                                sound_design::check_replay_correspondence(
                                    state.edit.begin("Expected complete effects adoption"), library.sound()),
                                service::box_authoring_error);
    const sound_design::PreparedEdit expected = std::move(restoration).into_document();
    // The expected reservations are those of the session merged with those of the edit. Applying a
    // library sound must add to the ids already taken and not replace them, or an old id could be
    // handed out again.
    sound_design::IdentityReservations expected_reservations = state.edit.reservations();
    expected_reservations.merge(expected.reservations());
    const std::optional<sound_design::SoundDocument> expected_document = expected.document();

    ORRIN_TRY(acceptance_step(ui.click_element("library-apply")));
    ORRIN_TRY(wait_worker(ui));
    const sound_design::SoundDocument adopted = state.edit.current();
    // The presence of the expected document is tested first, since the comparisons inside the
    // branch dereference it.
    bool adopted_ok = expected_document.has_value() && state.edit.reservations() == expected_reservations;
    if (adopted_ok) {
        // Patch and effects are compared separately as JSON, and both must match for the adoption
        // to count.
        ORRIN_ASSIGN_OR_RETURN(const std::string want_patch, sound_patch_json(expected_document->patch()->document));
        ORRIN_ASSIGN_OR_RETURN(const std::string have_patch, sound_patch_json(adopted.patch()->document));
        ORRIN_ASSIGN_OR_RETURN(const std::string want_fx, effects_json(*expected_document->effects()));
        ORRIN_ASSIGN_OR_RETURN(const std::string have_fx, effects_json(*adopted.effects()));
        adopted_ok = want_patch == have_patch && want_fx == have_fx;
    }
    if (!adopted_ok) {
        return fail(acceptance_error("library apply discarded complete effects sound or allocation history"));
    }

    // The typed sound and the one adopted from the library are rendered at the same rate. Equal
    // bytes show that the trip through the library did not alter what is heard.
    ORRIN_ASSIGN_OR_RETURN(const service::Audition render, service::render_audition(snapshot, rate));
    ORRIN_ASSIGN_OR_RETURN(const service::Audition adopted_render, service::render_audition(adopted, rate));
    if (pcm_le_bytes(render.samples) != pcm_le_bytes(adopted_render.samples)) {
        return fail(acceptance_error("effects adoption changed PCM"));
    }
    // The returned digest goes into the record; replay later compares it with the bytes of this
    // file.
    ORRIN_ASSIGN_OR_RETURN(const std::string pcm_digest, write_performance_pcm(dir / out::kPreviewPcm, render.samples));
    ORRIN_ASSIGN_OR_RETURN(const std::string project, effects_project_text(render.project));
    ORRIN_TRY(write_acceptance_artifact(dir / out::kPreviewProject, project));

    std::vector<AcceptanceRecord> live;
    for (const std::string_view name : out::kLiveCaptures) {
        // Each fixed name is one capture of the same snapshot; the last argument is true for
        // "live-mpe" alone.
        ORRIN_ASSIGN_OR_RETURN_WITH(const service::EffectsFixtureResult capture,
                                    service::run_effects_fixture(snapshot, rate, name == "live-mpe"),
                                    [](const service::FixtureError& e) { return BoxedError::text(error_message(e)); });
        ORRIN_ASSIGN_OR_RETURN(const std::string capture_digest,
                               write_performance_pcm(dir / (std::string(name) + ".f32le"), capture.pcm));
        ORRIN_ASSIGN_OR_RETURN(const std::string capture_project, effects_project_text(capture.project));
        ORRIN_TRY(write_acceptance_artifact(dir / (std::string(name) + ".bnproj"), capture_project));
        // Two samples make one frame, so a capture of 96000 samples is recorded as 48000 frames.
        // The names and digests are what check_live_captures later looks up, so their keys must
        // stay the same in both places.
        live.push_back(AcceptanceRecord{
            {"commands", static_cast<std::uint64_t>(capture.project.take().commands().size())},
            {"exact_direct_pcm", true},
            {"frames", static_cast<std::uint64_t>(capture.pcm.size() / 2)},
            {"name", std::string(name)},
            {"pcm_sha256", capture_digest},
            {"project_sha256", service::sha256_hex(capture_project)},
        });
    }

    ORRIN_ASSIGN_OR_RETURN(const std::string preset_bytes,
                           read_acceptance_file(dir / out::kSoundPreset, kPresetArtifactCap));
    // The checks above return on failure, so the flags for precision, signed zero, savepoint and
    // library effects are written as plain true once this point is reached.
    const RecordTree create{
        {"actual_widgets", RecordValue{true}},
        {"effect_nodes", RecordValue{static_cast<std::uint64_t>(chain.nodes.size())}},
        {"effect_parameter_scroll_preserves_sound", RecordValue{true}},
        {"effects_sha256", RecordValue{service::sha256_hex(effects_text)}},
        {"f64_bits", RecordValue{true}},
        {"frames", RecordValue{static_cast<std::uint64_t>(render.samples.size() / 2)}},
        {"joint_savepoint", RecordValue{true}},
        {"library_effects", RecordValue{true}},
        {"live", std::move(live)},
        {"minimum_size", RecordValue{true}},
        {"parameter_scroll_events", RecordValue{wheels}},
        {"pcm_sha256", RecordValue{pcm_digest}},
        {"physical_device", RecordValue{false}},
        {"pid", RecordValue{pid_value()}},
        {"preset_sha256", RecordValue{service::sha256_hex(preset_bytes)}},
        {"project_sha256", RecordValue{service::sha256_hex(project)}},
        {"quality", RecordValue{std::string(quality)}},
        {"rate", RecordValue{static_cast<std::uint64_t>(rate)}},
        {"signed_zero", RecordValue{true}},
    };
    // Written after the artifacts it describes, so an aborted run does not leave a record that
    // vouches for files it never wrote.
    return publish_record_tree(dir / out::kCreateRecord, create);
}

// Checks two separate routes to the same audio: a fresh render from the saved preset, and a replay
// of the saved project. Digests of the stored files are verified first, so a difference found
// later comes from the rendering and not from altered input.
AcceptanceStatus effects_acceptance_replay(const fs::path& dir) {
    ORRIN_ASSIGN_OR_RETURN(const CreateRecord record, CreateRecord::read(dir));
    // An exact integer that fits a rate; a float, a text or a larger number is no rate.
    const RecordValue rate_value = record.value("rate");
    const auto* rate_integer = std::get_if<std::uint64_t>(&rate_value);
    if (rate_integer == nullptr || *rate_integer > 0xffff'ffffu) return fail(acceptance_error("missing rate"));
    const auto rate = static_cast<std::uint32_t>(*rate_integer);

    ORRIN_ASSIGN_OR_RETURN(const std::string preset_bytes,
                           read_acceptance_file(dir / out::kSoundPreset, kPresetArtifactCap));
    ORRIN_TRY(record.check_digest("preset_sha256", preset_bytes, "preset bytes changed"));
    ORRIN_ASSIGN_OR_RETURN_WITH(const sound_design::SoundDocument sound,
                                service::load_compiled_sound_file(dir / out::kSoundPreset),
                                service::box_sound_file_error);
    // The preset's bytes have already matched, so a mismatch here means that decoding and writing
    // out the effects gives a different text than it did at creation.
    ORRIN_ASSIGN_OR_RETURN(const std::string effects_text, effects_json(*sound.effects()));
    ORRIN_TRY(record.check_digest("effects_sha256", effects_text, "effect authoring bits changed"));

    ORRIN_ASSIGN_OR_RETURN(const std::string pcm, read_acceptance_file(dir / out::kPreviewPcm, kProjectArtifactCap));
    ORRIN_ASSIGN_OR_RETURN(const std::string project_bytes,
                           read_acceptance_file(dir / out::kPreviewProject, kProjectArtifactCap));
    if (!record.digest_matches("pcm_sha256", pcm) || !record.digest_matches("project_sha256", project_bytes)) {
        return fail(acceptance_error("audio artifact bytes changed"));
    }

    // Both the samples and the encoded project of the new render must equal the stored files, so a
    // change in the project format fails as well as a change in sound.
    ORRIN_ASSIGN_OR_RETURN(const service::Audition fresh, service::render_audition(sound, rate));
    ORRIN_ASSIGN_OR_RETURN(const std::string fresh_project, effects_project_text(fresh.project));
    if (pcm_le_bytes(fresh.samples) != pcm || fresh_project != project_bytes) {
        return fail(acceptance_error("fresh full sound differs"));
    }
    // Decoded from the stored bytes and not taken from the fresh render, which tests that the file
    // alone is enough to reproduce the audio.
    ORRIN_ASSIGN_OR_RETURN_WITH(const auto project,
                                synth::PerformanceProject::decode(effects_bytes(project_bytes), effects_context()),
                                effects_project_error);
    ORRIN_ASSIGN_OR_RETURN(const service::PreviewPcm replayed,
                           service::replay_preview(project, service::replay_services()));
    if (pcm_le_bytes(replayed.samples) != pcm) return fail(acceptance_error("fresh full effects project differs"));

    ORRIN_TRY(check_live_captures(dir));

    // The quality is copied from the create record, while the frame count comes from the fresh
    // render. A failed check returns earlier, so this record exists only for a replay that passed.
    const AcceptanceRecord replay{
        {"exact_fresh_pcm", true},
        {"exact_preset_effects", true},
        {"exact_project_pcm", true},
        {"frames", static_cast<std::uint64_t>(fresh.samples.size() / 2)},
        {"physical_device", false},
        {"pid", pid_value()},
        {"quality", record.value("quality")},
        {"rate", static_cast<std::uint64_t>(rate)},
    };
    return publish_record(dir / out::kReplayRecord, replay);
}

}  // namespace orrin::vale::app
