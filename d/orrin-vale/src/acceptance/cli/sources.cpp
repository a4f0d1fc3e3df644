/*
 * Runs scripted edits of a sound's wavetables, samples, spectra and tuning through the editor's
 * widgets and compares the resulting patch with the data that went in. sources_acceptance_check
 * picks a check by id; the import checks write generated files, start a background import and read
 * the authored patch once the job has ended. They share the AppState behind the AcceptanceUi and
 * set its panel selections directly, so a settle must follow before a dependent widget is used.
 * The design is saved after the check, and the two tuning ids then have it replaced by a small
 * probe patch.
 */
#include <chrono>
#include <cmath>
#include <thread>

#include "orrin/codec/audio/wav.hpp"
#include "orrin/service/cli/output.hpp"
#include "orrin/synth/tuning/scala.hpp"
#include "orrin/vale/acceptance/acceptance.hpp"
#include "orrin/vale/acceptance/acceptance_artifacts.hpp"
#include "orrin/vale/state/documents.hpp"
#include "orrin/vale/state/sources.hpp"

namespace orrin::vale::app {

namespace fs = std::filesystem;
using service::BoxedError;

namespace {

// Wall-clock limit for a single wait, not for a whole check, which may wait several times.
constexpr auto kSourceWorkerDeadline = std::chrono::seconds(30);
// 512 sample frames at 256 per table frame make exactly two wavetable frames, which is why
// wave_check can select frame 1.
constexpr std::uint64_t kPeriodicFrames = 512;
constexpr std::uint64_t kTableFrame = 256;
constexpr std::uint64_t kStereoFrames = 4096;

// An engaged optional from import_source is the refusal text and means no import to wait for. On
// success the job has already finished, so callers may read the authored patch at once.
AcceptanceStatus start_import(AcceptanceUi& ui, const fs::path& path, const FileImportRequest& request) {
    if (auto refusal = import_source(ui.state(), path, request)) return fail(BoxedError::text(std::move(*refusal)));
    return acceptance_step(wait_source_worker(ui));
}

const synth::Patch& authored_patch(const AppState& state) { return state.edit.current().patch()->document; }

// The session counts in 64 bits while bank ids have 32. 0xffffffff is still accepted and
// 0x100000000 fails with the caller's text. The checks ask before importing, so running out of ids
// is reported under its own message.
Result<std::uint32_t, BoxedError> next_source_identity(std::uint64_t counter, std::string_view exhausted) {
    if (counter > 0xffff'ffffu) return fail(acceptance_error(exhausted));
    return static_cast<std::uint32_t>(counter);
}

AcceptanceStatus open_sources_view(AcceptanceUi& ui) {
    ORRIN_TRY(acceptance_step(ui.click_element("menu-design")));
    return acceptance_step(ui.click_element("sources-open"));
}

AcceptanceStatus open_tuning_view(AcceptanceUi& ui) {
    ORRIN_TRY(acceptance_step(ui.click_element("menu-design")));
    return acceptance_step(ui.click_element("tuning-open"));
}

// Points a graph node at another bank entry through its menu. The bank name is part of both widget
// ids, so bank "Wavetable" and identity 2 click "bank-menu:Wavetable" and then
// "bank-choice:Wavetable:2". The choice edits the design, so the call returns only after the
// worker has finished and the status reports a validated design.
AcceptanceStatus rebind(AcceptanceUi& ui, std::uint32_t node, std::string_view bank, std::uint32_t identity) {
    // The sources window, still open from the edit before, would cover the graph.
    ui.state().windows.sources_open = false;
    // The panel has an open flag of its own beside the one in windows, so both are cleared.
    ui.state().panels.sources.open = false;
    ORRIN_TRY(acceptance_step(ui.open_graph_node(node)));
    ui.settle();
    ORRIN_TRY(acceptance_step(ui.click_element("bank-menu:" + std::string(bank))));
    ORRIN_TRY(acceptance_step(ui.click_element("bank-choice:" + std::string(bank) + ":" + std::to_string(identity))));
    return acceptance_step(wait_source_worker(ui));
}

// Imports a stereo WAV as a wavetable, edits one point by widget, moves the Wavetable nodes to the
// new table and removes table 1. The conversion is compared before the edit, because the edit
// changes the same frames.
AcceptanceStatus wave_check(AcceptanceUi& ui, const fs::path& inputs) {
    AppState& state = ui.state();
    const std::vector<float> signal = periodic_frames_signal();
    ORRIN_TRY(write_acceptance_wav(inputs / out::kPeriodicFrames, 96000, signal));
    // Only the range check matters here. The table's actual id is read from the patch after the
    // import.
    ORRIN_ASSIGN_OR_RETURN(const std::uint32_t identity,
                           next_source_identity(state.edit.reservations().wavetable, "wavetable identities exhausted"));
    (void)identity;
    // The file has channels 0 and 1; channel 2 is expected to give their mix, which the loop below
    // computes for the comparison.
    ORRIN_TRY(start_import(ui, inputs / out::kPeriodicFrames,
                           imports::Wavetable{.channel = 2, .frame_size = kTableFrame, .mode = imports::kNewBank}));
    const auto& tables = authored_patch(state).wavetables;
    std::vector<float> imported;
    if (!tables.empty()) {
        // Table frames are joined end to end, giving one run of samples that can be compared with
        // the mono signal.
        for (const auto& frame : tables.back().frames) imported.insert(imported.end(), frame.begin(), frame.end());
    }
    std::vector<float> mono;
    // The signal is interleaved, so i = 3 averages elements 6 and 7. The comparison is exact, so a
    // changed sample, a different rounding or a wrong length fails it.
    for (std::uint64_t i = 0; i < kPeriodicFrames; ++i) mono.push_back((signal[2 * i] + signal[2 * i + 1]) * 0.5f);
    if (tables.empty() || imported != mono)
        return fail(acceptance_error("wavetable conversion changed authored periodic frames"));
    // The id is copied out because the edits below make a new current patch; from here on the
    // table is looked up by id.
    const std::uint32_t table = tables.back().id;

    ORRIN_TRY(open_sources_view(ui));
    ORRIN_TRY(acceptance_step(ui.click_element("source-tab:Wavetables")));
    // Selects the last point of the second frame, both counted from zero, so the edit lands at the
    // very end of the imported data.
    state.panels.sources.wavetable_bank = table;
    state.panels.sources.frame_index = 1;
    state.panels.sources.point_index = 255;
    // Lets frames run with the new selection, so that the text goes to the point chosen above.
    ui.settle();
    ORRIN_TRY(acceptance_step(ui.submit_text("wavetable-point", "-0.25")));
    ORRIN_TRY(acceptance_step(wait_source_worker(ui)));
    const synth::WavetableSpec* edited = nullptr;
    for (const auto& t : authored_patch(state).wavetables) {
        if (t.id == table) edited = &t;
    }
    // The sizes are tested before indexing. -0.25 has an exact binary form, so comparing floats
    // with != is sound here.
    if (edited == nullptr || edited->frames.size() < 2 || edited->frames[1].size() < 256 ||
        edited->frames[1][255] != -0.25f) {
        return fail(acceptance_error("wavetable point widget did not apply"));
    }
    // Ids are gathered first because rebind commits edits, and the loop must not walk the node
    // list of a patch that is being replaced.
    std::vector<std::uint32_t> nodes;
    for (const auto& n : authored_patch(state).nodes) {
        if (n.kind.code() == synth::NodeKindCode::Wavetable) nodes.push_back(n.id.value);
    }
    for (const std::uint32_t node : nodes) ORRIN_TRY(rebind(ui, node, "Wavetable", table));
    // Comes last, when the Wavetable nodes have been moved to the new table and no longer depend
    // on table 1.
    return apply_design_transaction(state, "Remove old source", {sound_design::asset_edits::RemoveWavetable{1}});
}

// Imports a stereo WAV as a new sample, changes its root frequency by widget, moves node 1 to it
// and removes sample 1. PCM is compared exactly, so the WAV written here and its decoding must
// both keep the float values.
AcceptanceStatus sample_check(AcceptanceUi& ui, const fs::path& inputs) {
    AppState& state = ui.state();
    const std::vector<float> signal = stereo_test_signal(0, kStereoFrames);
    ORRIN_TRY(write_acceptance_wav(inputs / out::kStereoSample, 44100, signal));
    ORRIN_TRY(next_source_identity(state.edit.reservations().sample, "sample identities exhausted"));
    ORRIN_TRY(
        start_import(ui, inputs / out::kStereoSample, imports::Sample{.root_hz = 440.0f, .mode = imports::kNewBank}));
    const auto& samples = authored_patch(state).samples;
    // Two are required, the sample the design already had and the imported one. With fewer, back()
    // could be the old sample.
    if (samples.size() < 2) return fail(acceptance_error("sample import missing"));
    const synth::SampleSpec& sample = samples.back();
    if (sample.pcm != signal || sample.sample_rate != 44100 || sample.channels != 2) {
        return fail(acceptance_error("decoded sample changed source PCM or metadata"));
    }
    const std::uint32_t id = sample.id;
    ORRIN_TRY(open_sources_view(ui));
    state.panels.sources.tab = 0;
    state.panels.sources.sample_bank = id;
    ui.settle();
    // 432.125 is a whole number of eighths and so exact in binary32, which lets the loop below
    // test for equality.
    ORRIN_TRY(acceptance_step(ui.submit_text("sample-root-hz", "432.125")));
    ORRIN_TRY(acceptance_step(wait_source_worker(ui)));
    bool rooted = false;
    for (const auto& s : authored_patch(state).samples) rooted = rooted || (s.id == id && s.root_frequency == 432.125f);
    if (!rooted) return fail(acceptance_error("sample root widget did not apply"));
    // Node 1 is named outright, so the design under test must have its sample-playing node at that
    // id. The wave check, in contrast, searches by kind.
    ORRIN_TRY(rebind(ui, 1, "Sample", id));
    return apply_design_transaction(state, "Remove old source", {sound_design::asset_edits::RemoveSample{1}});
}

// Imports two spectral frames, rebinds the first SpectralMorph node if there is one, and removes
// spectrum 1 before the widget edits. The edits then grow the spectrum to 64 by 64 and set its
// last partial.
AcceptanceStatus spectrum_check(AcceptanceUi& ui, const fs::path& inputs) {
    AppState& state = ui.state();
    ORRIN_TRY(write_acceptance_artifact(inputs / out::kSpectralFrames, spectral_frames_json()));
    ORRIN_TRY(next_source_identity(state.edit.reservations().spectrum, "spectrum identities exhausted"));
    ORRIN_TRY(start_import(ui, inputs / out::kSpectralFrames, imports::Spectrum{.mode = imports::kNewBank}));
    const auto& spectra = authored_patch(state).spectra;
    if (spectra.empty()) return fail(acceptance_error("spectrum import missing"));
    const std::uint32_t id = spectra.back().id;
    std::optional<std::uint32_t> morph;
    for (const auto& n : authored_patch(state).nodes) {
        if (!morph && n.kind.code() == synth::NodeKindCode::SpectralMorph) morph = n.id.value;
    }
    if (morph) ORRIN_TRY(rebind(ui, *morph, "Spectrum", id));
    ORRIN_TRY(apply_design_transaction(state, "Remove old source", {sound_design::asset_edits::RemoveSpectrum{1}}));
    ORRIN_TRY(open_sources_view(ui));
    ORRIN_TRY(acceptance_step(ui.click_element("source-tab:Spectra")));
    state.panels.sources.spectrum_bank = id;
    ui.settle();
    // The order matters: the counts grow to 64 first, so that index 63 exists when frame and
    // partial are selected, and level and phase then go to that selection. The import has only two
    // frames, so selecting frame 63 earlier would be out of range.
    const std::pair<std::string_view, std::string_view> fields[] = {
        {"spectrum-partial-count", "64"}, {"spectrum-frame-count", "64"},  {"spectrum-frame", "63"},
        {"spectrum-partial", "63"},       {"spectrum-level", "-0.003125"}, {"spectrum-phase", "0.375"},
    };
    for (const auto& [field, value] : fields) {
        ORRIN_TRY(acceptance_step(ui.submit_text(field, value)));
        // Frame and partial only move the selection. The other four change the patch, so each is
        // waited for before the next field is typed.
        if (field == "spectrum-partial-count" || field == "spectrum-frame-count" || field == "spectrum-level" ||
            field == "spectrum-phase") {
            ORRIN_TRY(acceptance_step(wait_source_worker(ui)));
        }
    }
    const auto& last = authored_patch(state).spectra;
    // Sizes are tested before indexing. -0.003125 has no exact binary form, so equality needs the
    // typed text to become the same nearest float as the literal.
    const bool applied = !last.empty() && last.back().frames.size() > 63 && last.back().frames[63].size() > 63 &&
                         last.back().frames[63][63].level == -0.003125f && last.back().frames[63][63].phase == 0.375f;
    if (!applied) return fail(acceptance_error("last spectral frame/partial widgets did not apply"));
    return {};
}

Result<synth::tuning::ScaleTuning, BoxedError> tritave_tuning() {
    const auto tuning_error = [](const synth::tuning::TuningError& e) { return BoxedError::text(error_message(e)); };
    ORRIN_ASSIGN_OR_RETURN_WITH(synth::tuning::Scale scale,
                                synth::tuning::equal_division(19, synth::tuning::Interval::ratio(3, 1)), tuning_error);
    synth::tuning::KeyboardMapping mapping;
    mapping.first_key = 0;
    mapping.last_key = 127;
    mapping.middle_key = 69;
    mapping.reference_key = 69;
    mapping.reference_hz = 432.123456789;
    mapping.formal_octave = 12;
    return synth::tuning::ScaleTuning{std::move(scale), std::move(mapping)};
}

// Writes a tuning as a scale file and a keyboard map, imports the pair and expects an equal tuning
// back. The text must therefore carry values such as 432.123456789 Hz without loss.
AcceptanceStatus scala_check(AcceptanceUi& ui, const fs::path& inputs) {
    const auto tuning_error = [](const synth::tuning::TuningError& e) { return BoxedError::text(error_message(e)); };
    ORRIN_ASSIGN_OR_RETURN(const synth::tuning::ScaleTuning tuning, tritave_tuning());
    ORRIN_ASSIGN_OR_RETURN_WITH(const std::string scl, synth::tuning::write_scala_scale(tuning.scale), tuning_error);
    ORRIN_ASSIGN_OR_RETURN_WITH(const std::string kbm, synth::tuning::to_kbm_text(tuning.mapping), tuning_error);
    ORRIN_TRY(write_acceptance_artifact(inputs / out::kTuningScale, scl));
    ORRIN_TRY(write_acceptance_artifact(inputs / out::kKeyboardMap, kbm));
    // The scale file is the import's path and the map travels inside the request, so both files
    // must be on disk before this call.
    ORRIN_TRY(start_import(ui, inputs / out::kTuningScale,
                           imports::ScalaScaleWithMapping{(inputs / out::kKeyboardMap).string()}));
    if (authored_patch(ui.state()).tuning != synth::TuningSpec(tuning)) {
        return fail(acceptance_error("Scala pair import changed intervals/mapping"));
    }
    ORRIN_TRY(open_tuning_view(ui));
    // Typed after the comparison, since it alters the tuning. Its value is not compared here; a
    // rejected edit shows up as a failed wait.
    ORRIN_TRY(acceptance_step(ui.submit_text("tuning-fine", "17.125")));
    return acceptance_step(wait_source_worker(ui));
}

// Switches to absolute tuning, sets key 60 and then the fine tuning, waiting after each edit. It
// compares no values itself and relies on wait_source_worker to turn a status other than a
// validated design into a failure.
AcceptanceStatus absolute_check(AcceptanceUi& ui) {
    ORRIN_TRY(open_tuning_view(ui));
    ORRIN_TRY(acceptance_step(ui.click_element("tuning-absolute")));
    ORRIN_TRY(acceptance_step(wait_source_worker(ui)));
    ui.state().panels.tuning.selected_key = 60;
    ui.settle();
    ORRIN_TRY(acceptance_step(ui.submit_text("tuning-key-hz", "432.123456789")));
    ORRIN_TRY(acceptance_step(wait_source_worker(ui)));
    ORRIN_TRY(acceptance_step(ui.submit_text("tuning-fine", "-23.875")));
    return acceptance_step(wait_source_worker(ui));
}

// The design's tuning and settings with one oscillator into the output.
AcceptanceStatus pure_tuning_probe(AppState& state) {
    // Starts from a full copy so that tuning and settings carry over; the graph is then replaced
    // piece by piece.
    synth::Patch probe = authored_patch(state);
    // The nodes store no values, in the design's own value precision.
    const synth::MapPrecision precision =
        probe.nodes.empty() ? synth::MapPrecision::Binary32 : probe.nodes.front().parameters.precision();
    const synth::Patch plain = new_sound_patch();
    probe.nodes.clear();
    for (const synth::NodeSpec& n : plain.nodes) {
        synth::NodeSpec node;
        node.id = n.id;
        node.kind = n.kind;
        node.parameters = synth::ParameterValues(precision);
        probe.nodes.push_back(std::move(node));
    }
    // Ids 1 and 2 are written out, so they must stay the ids that new_sound_patch gives its
    // oscillator and its output.
    probe.output = synth::NodeId{2};
    probe.cables = {synth::Cable{{synth::NodeId{1}, 0}, {synth::NodeId{2}, 0}}};
    // Modulations and macros of the old design could name nodes that no longer exist, so they go
    // too.
    probe.modulations.clear();
    probe.macros.clear();
    ORRIN_TRY_WITH(commit_design_change(state.edit, "Pure tuning probe", probe), service::box_authoring_error);
    refresh_after_design_change(state);
    return {};
}

}  // namespace

// Builds 512 interleaved stereo frames, 1024 floats in all, with different left and right signals
// so that a mix can be told from either channel.
std::vector<float> periodic_frames_signal() {
    std::vector<float> out;
    out.reserve(2 * kPeriodicFrames);
    for (std::uint64_t i = 0; i < kPeriodicFrames; ++i) {
        // The position restarts every 256 frames, making both table frames identical. 0.00390625
        // is 1/256, so k = 64 gives a quarter turn: left is 0.5 - 0.1 = 0.4 and right is about
        // 0.245.
        const double k = static_cast<double>(i % kTableFrame);
        const double theta = (k * 6.283185307179586) * 0.00390625;
        out.push_back(static_cast<float>(std::sin(theta) * 0.5 + std::sin(theta * 3.0) * 0.1));
        out.push_back(static_cast<float>(std::sin(theta + 0.2) * 0.25));
    }
    return out;
}

// Writes two frames of partials as JSON by hand, with commas left off after the last entry of each
// list.
std::string spectral_frames_json() {
    const auto number = [](float v) {
        std::string text = shortest_fixed_text(v);
        // Whole values get a fraction, so 1 is written as 1.0 and stays a decimal number in the
        // text.
        if (text.find('.') == std::string::npos) text += ".0";
        return text;
    };
    std::string out = "[\n";
    for (std::uint64_t f = 0; f < 2; ++f) {
        out += "  [\n";
        const auto partials = spectral_frame_partials(f);
        for (std::size_t i = 0; i < partials.size(); ++i) {
            const synth::SpectralPartial& p = partials[i];
            out += "    {\n      \"ratio\": " + number(p.ratio) + ",\n      \"level\": " + number(p.level) +
                   ",\n      \"phase\": " + number(p.phase) + "\n    }";
            out += i + 1 < partials.size() ? ",\n" : "\n";
        }
        out += f == 0 ? "  ],\n" : "  ]\n";
    }
    return out + "]";
}

// Polls until the background job is gone, then judges the outcome by the status text. With no job
// running it checks the status alone, so a refused edit that never started a job is still
// reported. Rewording the "Design validated" status would break the checks that wait here.
UiStatus wait_source_worker(AcceptanceUi& ui) {
    AppState& state = ui.state();
    const auto deadline = std::chrono::steady_clock::now() + kSourceWorkerDeadline;
    while (state.background_job) {
        if (std::chrono::steady_clock::now() > deadline) return fail(std::string("source worker timed out"));
        // Polling is what applies the worker's result to the state; sleeping alone would leave
        // background_job set until the deadline.
        poll_authoring_worker(state);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (!state.status.starts_with("Design validated")) return fail(std::string(state.status));
    ui.settle();
    return {};
}

AcceptanceStatus sources_acceptance_check(AcceptanceUi& ui, const fs::path& dir, std::string_view id) {
    const fs::path inputs = dir / out::kSourceInputs;
    ORRIN_TRY(make_acceptance_folder(inputs));
    ui.settle();
    // An id without a source fixture still gets its folder and a settled interface, but nothing is
    // edited or saved.
    if (!source_fixture_kind(id)) return {};
    if (id == "source-wave") ORRIN_TRY(wave_check(ui, inputs));
    if (id == "source-sample" || id == "source-grain") ORRIN_TRY(sample_check(ui, inputs));
    if (id == "source-spectrum") ORRIN_TRY(spectrum_check(ui, inputs));
    if (id == "source-scala") ORRIN_TRY(scala_check(ui, inputs));
    if (id == "source-absolute") ORRIN_TRY(absolute_check(ui));
    // Saved before the probe below replaces the graph, so the file holds the design as the check
    // left it.
    if (!save_current_sound(ui.state(), dir / out::kSourceAuthored)) {
        return fail(BoxedError::text(ui.state().status));
    }
    if (id == "source-scala" || id == "source-absolute") {
        // The tuning window, still open from the edits, would cover the graph.
        ui.state().panels.tuning.open = false;
        return pure_tuning_probe(ui.state());
    }
    return {};
}

}  // namespace orrin::vale::app
