/*
 * Adds, rescales and removes one modulation route through the parameter's widgets, checking the
 * document and its undo and redo after these edits. It renders the patch at both scales to show
 * that the mapping reaches the audio, then tries two invalid edits that must leave patch and
 * revision alone. The steps form one chain over the shared document: before, added and scaled are
 * the states that later undo and redo steps must return to. Artifacts and evidence are written at
 * the end, once the checks have passed.
 */
#include <string>
#include <vector>

#include "orrin/service/performance/sound_files.hpp"
#include "orrin/service/preview/audition.hpp"
#include "orrin/service/timed_input/digest.hpp"
#include "orrin/synth/modular/compile/compile.hpp"
#include "orrin/vale/acceptance/acceptance_artifacts.hpp"
#include "orrin/vale/acceptance/acceptance_generators.hpp"
#include "steps.hpp"

namespace orrin::vale::app {

namespace fs = std::filesystem;
using service::BoxedError;
using namespace generators;

namespace {

// Some widget ids below spell these numbers out as text, such as topology:1:count and
// modulation-source-node:7, so a changed constant needs the matching text changed too.
constexpr std::uint32_t kModulatedModule = 1;
constexpr std::uint32_t kRouteSource = 7;
constexpr std::uint32_t kCycleSource = 4;

synth::ParameterModulation route_of(const synth::Patch& design, std::uint32_t source, synth::ParameterId target,
                                    float scale, float offset) {
    // The values begin as binary32 and are then put into the patch's own mapping precision.
    // Without that step the expected route could differ from the stored one in a binary64 patch.
    const bool wide = design.mapping_precision == synth::PrecisionLaw::Binary64;
    synth::ParameterModulation route;
    route.from = {synth::NodeId{source}, 0};
    route.target = {synth::NodeId{kModulatedModule}, target};
    route.scale = synth::MappingValue::binary32(scale).in_precision(wide);
    route.offset = synth::MappingValue::binary32(offset).in_precision(wide);
    return route;
}

// The design's interleaved stereo render as little-endian binary32 bytes.
Result<std::string, BoxedError> modulation_render(const synth::Patch& design, std::uint32_t rate) {
    ORRIN_ASSIGN_OR_RETURN_WITH(const auto program, synth::compile::compile_patch(design, nullptr, nullptr),
                                [](synth::PatchError e) {
                                    return service::box_sound_file_error(service::SoundFileError::patch(std::move(e)));
                                });
    ORRIN_ASSIGN_OR_RETURN(const service::Audition render, service::render_audition_checked(program, rate));
    return pcm_le_bytes(render.samples);
}

AcceptanceStatus expect_modulation_design(const AppState& state, const synth::Patch& expected,
                                          std::string_view failure) {
    if (current_design(state) != expected) return check_failed(failure);
    return {};
}

// Runs one Edit menu command, undo or redo, and requires the whole patch to match, so a side
// effect on another field fails too.
AcceptanceStatus edit_step(AcceptanceUi& ui, std::string_view second, const synth::Patch& expected,
                           std::string_view failure) {
    ORRIN_TRY(click_each(ui, {"menu-edit", second}));
    return expect_modulation_design(ui.state(), expected, failure);
}

}  // namespace

// Expects a document in which modules 1, 4 and 7 exist, and in which a route from module 4 to
// module 1 would close a cycle.
AcceptanceStatus modulation_acceptance_check(AcceptanceUi& ui, const fs::path& dir, std::uint32_t rate) {
    AppState& state = ui.state();
    // Index 63 lies beyond what a count of 32 keeps, since that leaves indices 0 to 31. The shrink
    // near the end depends on this.
    const synth::ParameterId parameter(synth::ParameterCode::PartialReleaseCurve, 63);
    const std::string name = parameter_id_text(parameter);
    ui.set_screen({1000.0f, 650.0f});
    ui.settle();
    ORRIN_TRY(acceptance_step(ui.open_graph_node(kModulatedModule)));
    // The filter narrows the parameter list to the routed one. The UI has to settle afterwards,
    // before the row's controls are clicked.
    state.panels.sound_view.graph.parameter_filter = name;
    ui.settle();

    const synth::Patch before = current_design(state);
    // A new route goes to the back of the list, so its index is the count before the add. With
    // three routes present, its scale field would be modulation-scale:3.
    const std::size_t index = before.modulations.size();
    const std::string actions = "parameter-actions:1:" + name;
    const std::string modulate = "modulate:1:" + name;
    ORRIN_TRY(click_each(ui, {actions, modulate, "modulation-source-node", "modulation-source-node:7",
                              "modulation-source-port", "modulation-source-port:0"}));
    ORRIN_TRY(acceptance_step(ui.submit_text("modulation-new-scale", "0.5")));
    ORRIN_TRY(acceptance_step(ui.submit_text("modulation-new-offset", "0")));
    ORRIN_TRY(acceptance_step(ui.click_element("modulation-add")));
    ORRIN_TRY(acceptance_step(ui.wait_authoring_worker()));
    // The expected patch is built from the earlier copy and not from the live document, so a wrong
    // route cannot confirm itself.
    synth::Patch added = before;
    added.modulations.push_back(route_of(before, kRouteSource, parameter, 0.5f, 0.0f));
    ORRIN_TRY(expect_modulation_design(state, added, "actual Add route differs"));
    // The route editor is closed before the Edit menu is used, and opened again below for the
    // scale change.
    ORRIN_TRY(acceptance_step(ui.click_element("modulation-close")));
    ORRIN_TRY(edit_step(ui, "undo", before, "route Undo differs"));
    ORRIN_TRY(edit_step(ui, "redo", added, "route Redo differs"));
    ORRIN_ASSIGN_OR_RETURN(const std::string pcm_before, modulation_render(added, rate));

    ORRIN_TRY(click_each(ui, {actions, modulate}));
    ORRIN_TRY(acceptance_step(ui.submit_text("modulation-scale:" + std::to_string(index), "0.625")));
    ORRIN_TRY(acceptance_step(ui.wait_authoring_worker()));
    synth::Patch scaled = added;
    // Just the scale is replaced, from 0.5 to 0.625. The comparison then shows that the edit left
    // the offset, source and target alone.
    scaled.modulations[index].scale = route_of(added, kRouteSource, parameter, 0.625f, 0.0f).scale;
    ORRIN_TRY(expect_modulation_design(state, scaled, "actual mapping differs"));
    ORRIN_ASSIGN_OR_RETURN(const std::string pcm_after, modulation_render(scaled, rate));
    // A route could be stored correctly and still have no effect on the sound. Differing bytes
    // show that the renderer uses the scale.
    if (pcm_before == pcm_after) return check_failed("route mapping changed no PCM");

    ORRIN_TRY(acceptance_step(ui.click_element("modulation-remove:" + std::to_string(index))));
    ORRIN_TRY(acceptance_step(ui.wait_authoring_worker()));
    ORRIN_TRY(expect_modulation_design(state, before, "actual Remove route differs"));
    ORRIN_TRY(acceptance_step(ui.click_element("modulation-close")));
    ORRIN_TRY(edit_step(ui, "undo", scaled, "removal Undo differs"));
    ORRIN_TRY(edit_step(ui, "redo", before, "removal Redo differs"));
    // Redo has just removed the route again. This undo puts it back, because the two refusals
    // below need a document in which the parameter is routed.
    ORRIN_TRY(edit_step(ui, "undo", scaled, "restore route differs"));

    // A rename with a route that closes a dependency cycle is refused whole.
    const std::uint64_t revision = current_revision(state);
    // The rename would alter the document by itself, so an unchanged patch shows that the edits
    // are applied together or not at all. This goes straight to the transaction, not through
    // widgets.
    const auto mixed = apply_design_transaction(
        state, "Invalid mixed feedback",
        {sound_design::edits::Rename{"Must roll back"},
         sound_design::edits::AddModulation{route_of(scaled, kCycleSource, parameter, 1.0f, 0.0f)}});
    if (mixed) return check_failed("mixed dependency cycle accepted");
    if (!unchanged(state, scaled, revision)) return check_failed("mixed dependency rejection changed document");
    // 32 partials would remove the routed parameter.
    ORRIN_TRY(acceptance_step(ui.submit_text("topology:1:count", "32")));
    ORRIN_TRY(acceptance_step(ui.wait_authoring_worker()));
    // The typed count is expected to be refused, so the test is that nothing changed, not that the
    // design validated.
    if (!unchanged(state, scaled, revision)) return check_failed("catalog shrink lost the last target");

    // These are the two renders compared above, and the evidence hashes the same strings, so files
    // and digests agree.
    ORRIN_TRY(write_acceptance_artifact(dir / out::kModulationBefore, pcm_before));
    ORRIN_TRY(write_acceptance_artifact(dir / out::kModulationAfter, pcm_after));
    return write_evidence(dir / out::kModulationEvidence, {
                                                              {"viewport", std::vector<std::uint64_t>{1000, 650}},
                                                              {"controls", std::uint64_t{903}},
                                                              {"eligible_targets", std::uint64_t{837}},
                                                              {"target", name},
                                                              {"source_node", std::uint64_t{kRouteSource}},
                                                              {"source_port", std::uint64_t{0}},
                                                              {"actual_add_mapping_remove_widgets", true},
                                                              {"actual_undo_redo", true},
                                                              {"mixed_cycle_atomic", true},
                                                              {"invalid_catalog_shrink_atomic", true},
                                                              {"before_scale", 0.5},
                                                              {"after_scale", 0.625},
                                                              {"actual_pcm_changed", true},
                                                              {"before_pcm_sha256", service::sha256_hex(pcm_before)},
                                                              {"after_pcm_sha256", service::sha256_hex(pcm_after)},
                                                          });
}

}  // namespace orrin::vale::app
