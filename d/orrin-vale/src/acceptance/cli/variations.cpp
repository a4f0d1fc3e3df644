/*
 * Generates variations of a fixture sound through the editor's widgets, records the results, and
 * can later reproduce them from the saved files without the interface. The create run saves a
 * baseline and a request, writes patch, PCM, project and WAV files for the candidates, and tests
 * preview export, apply, undo and redo before it publishes a record of digests. The replay run
 * reads that record, generates the batch afresh and compares it byte for byte. Both depend on
 * patches being serialised to the same text each time, since text and digests serve as identity.
 */
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "orrin/codec/audio/wav.hpp"
#include "orrin/json/document.hpp"
#include "orrin/json/writer.hpp"
#include "orrin/service/cli/output.hpp"
#include "orrin/service/fixture/fixture_patch.hpp"
#include "orrin/service/fixture/variation.hpp"
#include "orrin/service/performance/sound_files.hpp"
#include "orrin/service/preview/audition.hpp"
#include "orrin/service/preview/replay_preview.hpp"
#include "orrin/service/timed_input/digest.hpp"
#include "orrin/synth/modular/compile/compile.hpp"
#include "orrin/synth/modular/parameter/parameter_catalog.hpp"
#include "orrin/vale/acceptance/acceptance_variations.hpp"
#include "orrin/vale/state/documents.hpp"
#include "orrin/vale/state/sources.hpp"
#include "orrin/vale/state/variation_form.hpp"
#include "orrin/vale/state/variations.hpp"

namespace orrin::vale::app {

namespace fs = std::filesystem;
namespace catalog = synth::parameter_catalog;
using service::BoxedError;

namespace {

// Wall-clock limit for the background WAV export, kept apart from the authoring worker's own
// deadline.
constexpr auto kExportDeadline = std::chrono::seconds(60);

BoxedError variations_project_error(const synth::PerformanceProjectError& e) {
    return service::kind_error("Project", e.debug());
}

BoxedError variations_patch_error(synth::PatchError e) {
    return service::box_sound_file_error(service::SoundFileError::patch(std::move(e)));
}

// Views the bytes without copying, so the vector must outlive the returned view.
std::string_view variations_view(const std::vector<std::uint8_t>& bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

const synth::Patch& variations_design(const AppState& state) { return state.edit.current().patch()->document; }

// This text is the measure of sameness throughout: designs are compared by it and hashed from it.
// An invalid patch yields an error and no text.
Result<std::string, BoxedError> design_json(const AppState& state) {
    ORRIN_ASSIGN_OR_RETURN_WITH(std::string text, synth::validated_patch_to_json(variations_design(state)),
                                variations_patch_error);
    return text;
}

// Unchanged: the design's JSON is the baseline's and the session is saved;
// pristine in addition has no undo history.
Result<bool, BoxedError> design_unchanged(const AppState& state, std::string_view baseline, bool pristine) {
    // Equal JSON alone is not enough, since an edit followed by its reverse could restore the
    // text; the savepoint and, for pristine, the empty undo history rule that out.
    ORRIN_ASSIGN_OR_RETURN(const std::string now, design_json(state));
    if (now != baseline || !state.edit.is_at_savepoint()) return false;
    return !pristine || state.edit.undo_history().empty();
}

// Saving also moves the savepoint to the current design, which the undo and redo tests in the
// create run rely on.
AcceptanceStatus save_design(AppState& state, const fs::path& path) {
    if (!save_current_sound(state, path)) return fail(BoxedError::text(state.status));
    return {};
}

// Gives the exact bits in force before a variation. A default is stored as a float and takes the
// node's own width: a default of 0.1f on a Binary64 node becomes 0.10000000149011612, not the
// double 0.1.
views::ParameterBits stored_or_default(const synth::NodeSpec& node, const synth::ParameterDescriptor& descriptor) {
    if (const auto stored = node.parameters.get(descriptor.parameter)) return views::ParameterBits::of(*stored);
    const bool wide = node.parameters.precision() == synth::MapPrecision::Binary64;
    return views::ParameterBits::of(wide ? synth::MappingValue::binary64(static_cast<double>(descriptor.default_value))
                                         : synth::MappingValue::binary32(descriptor.default_value));
}

// Narrows the value to float because the range calculation takes one. For exact bits use
// stored_or_default.
float stored_value(const synth::NodeSpec& node, const synth::ParameterDescriptor& descriptor) {
    const auto stored = node.parameters.get(descriptor.parameter);
    return stored ? static_cast<float>(stored->widened()) : descriptor.default_value;
}

// Forms the ending shared by a target's widget ids: node 3 with a parameter called gain gives
// "3:gain".
std::string target_key(const VariationTargetChoice& target) {
    return std::to_string(target.node) + ":" + target.parameter;
}

// Runs the body once for the layout asked for. Writer errors surface only at finish, so the body
// itself need not report any.
Result<std::string, BoxedError> body_text(const RecordBody& body, json::Layout layout) {
    json::Writer w(layout);
    body(w);
    ORRIN_ASSIGN_OR_RETURN_WITH(std::string text, std::move(w).finish(),
                                [](const json::Error& e) { return service::kind_error("Json", e.message()); });
    return text;
}

// Keys are written in alphabetical order, as in the other hand-written records here; put a new key
// at its sorted place.
void write_target(json::Writer& w, const VariationTargetChoice& t) {
    w.begin_object();
    w.key("before_bits");
    views::write_parameter_bits(w, t.before);
    w.key("integer");
    w.boolean(t.integer);
    w.key("node");
    w.unsigned_integer(t.node);
    w.key("parameter");
    w.string(t.parameter);
    w.end_object();
}

// One parameter's move from the design's value to the candidate's, held as bits so that no decimal
// rounding enters the record.
struct CandidateChange {
    views::ParameterBits after;
    views::ParameterBits before;
    std::uint32_t node = 0;
    std::string parameter;
};

// What the create record says about one candidate. The three digests tie it to its files on disk,
// and replay looks them up by the candidate's position in the list, so the order of records must
// follow the file index.
struct CandidateRecord {
    std::vector<CandidateChange> changes;
    std::uint64_t frames = 0;
    std::uint64_t index = 0;
    std::string patch_sha256;
    std::string pcm_sha256;
    std::optional<double> peak;
    std::string project_sha256;
};

void write_candidate(json::Writer& w, const CandidateRecord& c) {
    w.begin_object();
    w.key("changes");
    w.begin_array();
    for (const CandidateChange& change : c.changes) {
        w.begin_object();
        w.key("after_bits");
        views::write_parameter_bits(w, change.after);
        w.key("before_bits");
        views::write_parameter_bits(w, change.before);
        w.key("node");
        w.unsigned_integer(change.node);
        w.key("parameter");
        w.string(change.parameter);
        w.end_object();
    }
    w.end_array();
    w.key("frames");
    w.unsigned_integer(c.frames);
    w.key("index");
    w.unsigned_integer(c.index);
    w.key("patch_sha256");
    w.string(c.patch_sha256);
    w.key("pcm_sha256");
    w.string(c.pcm_sha256);
    w.key("peak");
    // render_peak gives no value for an infinite peak, and JSON has no number for infinity, so
    // null is written.
    if (c.peak) {
        w.f64(*c.peak);
    } else {
        w.null();
    }
    w.key("project_sha256");
    w.string(c.project_sha256);
    w.end_object();
}

// NaN samples ignored; none when the largest is infinite.
std::optional<double> render_peak(std::span<const float> samples) {
    float peak = 0.0f;
    for (const float s : samples) {
        // A comparison with NaN is false, so NaN never becomes the peak: -0.5, NaN and 0.25 give
        // 0.5. An empty render gives 0.
        const float a = std::fabs(s);
        if (a > peak) peak = a;
    }
    if (std::isinf(peak)) return std::nullopt;
    return static_cast<double>(peak);
}

// The encoded bytes are held in a string so that the same file, digest and comparison calls serve
// text and binary data alike.
Result<std::string, BoxedError> encode_project(const synth::PerformanceProject& project) {
    ORRIN_ASSIGN_OR_RETURN_WITH(const std::vector<std::uint8_t> bytes, project.encode(), variations_project_error);
    return std::string(variations_view(bytes));
}

// Saves one candidate's patch, raw PCM, project and WAV under a common stem and returns the record
// with their digests. The first failure ends the call and leaves the files written so far in
// place.
Result<CandidateRecord, BoxedError> write_candidate_files(const fs::path& dir, std::uint64_t index,
                                                          const sound_design::VariationCandidate& candidate,
                                                          std::uint32_t rate) {
    const std::string stem = out::variation_candidate_stem(index);
    ORRIN_TRY_WITH(service::write_patch_file(dir / (stem + ".bnpatch"), candidate.document.patch()->document),
                   service::box_sound_file_error);
    // Rendered once, with all later outputs taken from this result, so that PCM, project and WAV
    // describe the same audio.
    ORRIN_ASSIGN_OR_RETURN(const service::Audition render,
                           service::render_audition_checked(candidate.document.patch(), rate));
    const std::string pcm = pcm_le_bytes(render.samples);
    ORRIN_ASSIGN_OR_RETURN(const std::string project, encode_project(render.project));
    ORRIN_TRY(write_acceptance_artifact(dir / (stem + ".f32le"), pcm));
    ORRIN_TRY(write_acceptance_artifact(dir / (stem + ".bnproj"), project));
    ORRIN_TRY(write_acceptance_wav(dir / (stem + ".wav"), render.sample_rate, render.samples));
    // The patch is written by a service call and not from text held here, so the file is read back
    // to hash the bytes really on disk, which replay will read again.
    ORRIN_ASSIGN_OR_RETURN(const std::string patch, read_acceptance_file(dir / (stem + ".bnpatch"), kPatchArtifactCap));

    CandidateRecord record;
    for (const sound_design::VariationChange& change : candidate.changes) {
        // The members are filled by position: new value, previous value, node, parameter. The
        // first two have the same type, so swapping them would compile and reverse the record.
        record.changes.push_back({views::ParameterBits::of(change.value), views::ParameterBits::of(change.previous),
                                  change.key.node.value, std::string(change.key.parameter.text().view())});
    }
    // Samples are interleaved stereo, so 96000 floats count as 48000 frames.
    record.frames = render.samples.size() / 2;
    record.index = index;
    record.patch_sha256 = service::sha256_hex(patch);
    record.pcm_sha256 = service::sha256_hex(pcm);
    record.peak = render_peak(render.samples);
    record.project_sha256 = service::sha256_hex(project);
    return record;
}

// Marks the chosen parameters as varied and types their bounds. widget_ids may be null; otherwise
// it receives one id per target, in target order.
AcceptanceStatus pick_targets(AcceptanceUi& driver, const VariationTargetSet& set,
                              std::vector<std::uint64_t>* widget_ids) {
    for (const VariationTargetChoice& target : set.targets) {
        const std::string key = target_key(target);
        // Narrows the list to one node and parameter, for example "#3 gain". Ids starting with
        // "variation-" have no row in the driver's scroll table, so the filter has to bring the
        // wanted row into view before the clicks.
        ORRIN_TRY(acceptance_step(
            driver.submit_text("variation-filter", "#" + std::to_string(target.node) + " " + target.parameter)));
        const std::string vary = "variation-vary:" + key;
        if (widget_ids != nullptr) {
            const UiElement element = driver.find_element(vary);
            // The lookup does not scroll, so a row that the filter did not bring up fails here
            // with the driver's message.
            ORRIN_TRY_WITH(element, BoxedError::text);
            widget_ids->push_back(element->widget_id);
        }
        ORRIN_TRY(acceptance_step(driver.click_element(vary)));
        ORRIN_TRY(acceptance_step(driver.submit_text("variation-min:" + key, variation_number_text(target.minimum))));
        ORRIN_TRY(acceptance_step(driver.submit_text("variation-max:" + key, variation_number_text(target.maximum))));
    }
    return {};
}

Result<std::string, BoxedError> read_patch_bytes(const fs::path& path) {
    return read_acceptance_file(path, kPatchArtifactCap);
}

}  // namespace

// Both layouts are produced before anything is written, so a JSON error leaves neither a file nor
// output. The body therefore runs twice and must write the same content each time. The file gets
// the indented form and stdout a single line.
AcceptanceStatus publish_record_body(const fs::path& path, const RecordBody& body) {
    ORRIN_ASSIGN_OR_RETURN(const std::string pretty, body_text(body, json::Layout::Pretty));
    ORRIN_ASSIGN_OR_RETURN(const std::string compact, body_text(body, json::Layout::Compact));
    ORRIN_TRY(write_acceptance_artifact(path, pretty));
    return service::write_output(stdout, compact + "\n");
}

// Chooses the module with the most parameters and returns two of them with the ranges to vary
// over. The same patch and rate lead to the same choice, so create and fill_variation_form agree
// on their targets. A patch without nodes fails with the caller's text.
Result<VariationTargetSet, BoxedError> choose_variation_targets(const synth::Patch& patch, std::uint32_t rate,
                                                                std::string_view no_node) {
    if (patch.nodes.empty()) return fail(acceptance_error(no_node));
    const synth::NodeSpec* chosen = nullptr;
    std::size_t most = 0;
    for (const synth::NodeSpec& node : patch.nodes) {
        const std::size_t count = catalog::descriptors(catalog::key_of(node.kind)).size();
        // Using >= lets the later node win a tie: with counts 4, 7 and 7 the third node is chosen.
        if (chosen == nullptr || count >= most) {
            chosen = &node;
            most = count;
        }
    }
    ORRIN_ASSIGN_OR_RETURN_WITH(const service::VariationTargets targets, service::variation_targets(chosen->kind),
                                [](service::VariationTargetError e) { return BoxedError::text(service::message(e)); });
    // The chosen node's parameter count travels along and ends up in the create record as
    // node_controls.
    VariationTargetSet set{most, {}};
    for (const synth::ParameterDescriptor* d : {&targets.first, &targets.second}) {
        // The range depends on the sample rate and on the value now in force, so it must be
        // computed from the same patch and rate that the variation will use.
        const auto [lo, hi] = service::variation_range(*d, rate, stored_value(*chosen, *d));
        // Bounds must be finite and in order before they are typed into widgets. Equal bounds are
        // allowed and leave the parameter a single value.
        if (!std::isfinite(lo) || !std::isfinite(hi) || !(lo <= hi)) {
            return fail(acceptance_error("no variation range for " + std::string(d->parameter.text().view()) +
                                         " of module " + std::to_string(chosen->id.value) + " at " +
                                         std::to_string(rate) + " Hz: " + variation_number_text(lo) + " to " +
                                         variation_number_text(hi)));
        }
        // Discrete parameters are marked as integers. The before bits come from the untouched
        // node, ahead of any edit.
        set.targets.push_back({chosen->id.value, std::string(d->parameter.text().view()),
                               stored_or_default(*chosen, *d), d->scale == synth::ParameterScale::Discrete, lo, hi});
    }
    return set;
}

// Fills in seed, count, amount and targets but opens no window and starts nothing. The variations
// window must already be open, and the caller clicks generate.
AcceptanceStatus fill_variation_form(AcceptanceUi& driver, const synth::Patch& patch, std::uint32_t rate) {
    ORRIN_ASSIGN_OR_RETURN(const VariationTargetSet set, choose_variation_targets(patch, rate, "no node"));
    ORRIN_TRY(acceptance_step(driver.submit_text("variation-seed", kVariationSeedText)));
    ORRIN_TRY(acceptance_step(driver.submit_text("variation-count", kVariationCountText)));
    ORRIN_TRY(acceptance_step(driver.submit_text("variation-amount", kVariationAmountText)));
    return pick_targets(driver, set, nullptr);
}

// Runs the whole editing session and leaves the folder that replay needs. The order is binding:
// the baseline is saved before generation, the candidates are written before one is applied, and
// the record is published last, so it exists only after the earlier checks have passed.
AcceptanceStatus variations_acceptance_create(const fs::path& dir, std::string_view fixture, std::uint32_t rate,
                                              std::string_view quality) {
    ORRIN_ASSIGN_OR_RETURN_WITH(const synth::Patch patch, service::fixture_patch(fixture),
                                [](const service::UnknownFixture& e) { return BoxedError::text(e.message()); });
    // The fixture name, quality and targets are all checked before the folder is made, so bad
    // arguments leave nothing on disk.
    if (quality != "X1" && quality != "X2" && quality != "X4") {
        return fail(acceptance_error("expected X1, X2 or X4"));
    }
    ORRIN_ASSIGN_OR_RETURN(const VariationTargetSet set, choose_variation_targets(patch, rate));
    ORRIN_TRY(make_acceptance_folder(dir));

    AcceptanceUi driver = AcceptanceUi::create();
    AppState& state = driver.state();
    // Over the engine's allocation history, as every session the editor opens.
    ORRIN_ASSIGN_OR_RETURN_WITH(
        state.edit,
        sound_design::EditSession::open(patch, kHistoryDepth, kHistoryBudget,
                                        sound_design::IdentityReservations::fresh(), state.engine.history),
        service::box_authoring_error);
    // The session was replaced directly, so state derived from the old design has to be refreshed
    // before the first frame shows it.
    refresh_after_design_change(state);
    // The form's ranges were computed for this rate, so the preview rate is set to the same before
    // anything is generated.
    state.preview_rate = rate;

    // Writes the file that replay starts from and makes this design the savepoint, against which
    // design_unchanged judges below.
    ORRIN_TRY(save_design(state, dir / out::kBaselinePatch));
    ORRIN_ASSIGN_OR_RETURN(const std::string baseline, design_json(state));

    driver.settle();
    ORRIN_TRY(acceptance_step(driver.click_element("menu-design")));
    ORRIN_TRY(acceptance_step(driver.click_element("variations-open")));
    ORRIN_TRY(acceptance_step(driver.submit_text("variation-seed", kVariationSeedText)));
    ORRIN_TRY(acceptance_step(driver.submit_text("variation-amount", kVariationAmountText)));
    ORRIN_TRY(acceptance_step(driver.submit_text("variation-count", kVariationCountText)));
    // Collected while the form is filled in and written to the record, to show which widgets were
    // used.
    std::vector<std::uint64_t> widget_ids;
    ORRIN_TRY(pick_targets(driver, set, &widget_ids));

    ORRIN_TRY(acceptance_step(driver.click_element("variation-generate")));
    ORRIN_TRY(acceptance_step(driver.wait_authoring_worker()));
    // The wait does not report how the job went, so a missing batch is the sign of failure and the
    // status explains it.
    if (!state.variation_batch) return fail(BoxedError::text(state.status));
    const sound_design::VariationBatch& batch = *state.variation_batch;
    const bool variation = std::holds_alternative<sound_design::SharedVariationRequest>(batch.request);
    // The request kind is tested before variation_request() is dereferenced; the short circuit
    // keeps that order.
    if (batch.candidates.size() != 3 || !variation || batch.variation_request()->seed != kVariationSeed) {
        return fail(acceptance_error("actual exact recipe widgets failed"));
    }
    // Generating must leave the design alone entirely: same JSON, still saved and nothing to undo.
    ORRIN_ASSIGN_OR_RETURN(const bool pristine, design_unchanged(state, baseline, true));
    if (!pristine) return fail(acceptance_error("generation changed design"));

    ORRIN_ASSIGN_OR_RETURN_WITH(const std::string request_text,
                                batch.variation_request()->serialize(json::Layout::Pretty),
                                [](const json::Error& e) { return service::kind_error("Json", e.message()); });
    // Replay takes its whole recipe, sample rate included, from this file and not from the
    // widgets.
    ORRIN_TRY(write_acceptance_artifact(dir / out::kRequest, request_text));
    std::vector<CandidateRecord> candidates;
    // The index names the files and is also the position in the record, which is how replay
    // matches the two.
    for (std::size_t i = 0; i < batch.candidates.size(); ++i) {
        ORRIN_ASSIGN_OR_RETURN(CandidateRecord record, write_candidate_files(dir, i, batch.candidates[i], rate));
        candidates.push_back(std::move(record));
    }

    ORRIN_TRY(acceptance_step(driver.click_element("variation-candidate:" + std::to_string(kVariationSelected))));
    // An engaged optional is the reason for refusal. Otherwise a background job has been started
    // and the loop below sees it through.
    if (auto refused = export_candidate_preview(state, (dir / out::kExportedCandidate).string())) {
        return fail(BoxedError::text(std::move(*refused)));
    }
    const auto started = std::chrono::steady_clock::now();
    while (state.preview_job) {
        if (std::chrono::steady_clock::now() - started > kExportDeadline) {
            return fail(acceptance_error("candidate export timed out"));
        }
        // Frames are run here because this loop has no other step that would move the preview job
        // on; the sleep keeps it from spinning.
        driver.run_frame({});
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ORRIN_ASSIGN_OR_RETURN(const std::string exported,
                           read_acceptance_file(dir / out::kExportedCandidate, kProjectArtifactCap));
    ORRIN_ASSIGN_OR_RETURN(
        const std::string expected,
        read_acceptance_file(dir / (out::variation_candidate_stem(kVariationSelected) + ".wav"), kProjectArtifactCap));
    // The WAV from the background export must equal, byte for byte, the one written directly for
    // the same candidate, so both routes have to render and encode alike.
    if (exported != expected) return fail(acceptance_error("background candidate export differs"));
    // Asks for the same JSON and a saved session but, unlike the test after generation, leaves the
    // undo history out of account.
    ORRIN_ASSIGN_OR_RETURN(const bool unchanged, design_unchanged(state, baseline, false));
    if (!unchanged) return fail(acceptance_error("candidate preview changed the design"));

    // Refers into candidates, so the vector must not grow or shrink from here on.
    const std::string& selected_sha = candidates[kVariationSelected].patch_sha256;
    ORRIN_TRY(acceptance_step(driver.click_element("variation-apply")));
    ORRIN_ASSIGN_OR_RETURN(const std::string applied, design_json(state));
    // The digest on the right was taken from the patch file, so this also needs the design's JSON
    // to be the very text that write_patch_file stores.
    if (service::sha256_hex(applied) != selected_sha) {
        return fail(acceptance_error("actual apply differs from previewed candidate"));
    }
    // Moves the savepoint to the applied design. The undo below must then leave it and the redo
    // return to it.
    ORRIN_TRY(save_design(state, dir / out::kSelectedPatch));

    // The window's own open flag: the menu's flag only opens it.
    state.panels.variations.open = false;
    driver.settle();
    ORRIN_TRY(acceptance_step(driver.click_element("menu-edit")));
    ORRIN_TRY(acceptance_step(driver.click_element("undo")));
    ORRIN_ASSIGN_OR_RETURN(const std::string undone, design_json(state));
    // One undo has to give three things at once: the baseline text, a session off its savepoint
    // and an empty history. An apply made of two steps would leave one behind in the history.
    if (undone != baseline || state.edit.is_at_savepoint() || !state.edit.undo_history().empty()) {
        return fail(acceptance_error("candidate was not one undo step"));
    }
    ORRIN_TRY(acceptance_step(driver.click_element("menu-edit")));
    ORRIN_TRY(acceptance_step(driver.click_element("redo")));
    ORRIN_ASSIGN_OR_RETURN(const std::string redone, design_json(state));
    // Redo must reach the applied design again and the session must count it as saved, with no new
    // save in between.
    if (!state.edit.is_at_savepoint() || service::sha256_hex(redone) != selected_sha) {
        return fail(acceptance_error("candidate redo/savepoint differs"));
    }

    // Read back so that the digest covers the bytes on disk, the same bytes replay will hash.
    ORRIN_ASSIGN_OR_RETURN(const std::string request_back, read_acceptance_file(dir / out::kRequest, kCreateRecordCap));
    const std::string factory(fixture);
    const std::string quality_text(quality);
    // Captures by reference and runs twice inside publish_record_body, before this function
    // returns, so the locals it names are still alive.
    const RecordBody body = [&](json::Writer& w) {
        w.begin_object();
        w.key("actual_widgets");
        w.boolean(true);
        w.key("baseline_sha256");
        w.string(service::sha256_hex(baseline));
        w.key("candidates");
        w.begin_array();
        for (const CandidateRecord& c : candidates) write_candidate(w, c);
        w.end_array();
        w.key("factory");
        w.string(factory);
        w.key("node_controls");
        w.unsigned_integer(set.node_controls);
        w.key("physical_device");
        w.boolean(false);
        w.key("pid");
        w.unsigned_integer(static_cast<std::uint64_t>(::getpid()));
        // This flag and single_undo_savepoint are fixed true, because the checks above return
        // early when either does not hold. Moving the publishing ahead of those checks would make
        // the record claim too much.
        w.key("preview_preserved_design");
        w.boolean(true);
        w.key("quality");
        w.string(quality_text);
        w.key("rate");
        w.unsigned_integer(rate);
        w.key("request_sha256");
        w.string(service::sha256_hex(request_back));
        w.key("seed");
        w.unsigned_integer(kVariationSeed);
        w.key("single_undo_savepoint");
        w.boolean(true);
        w.key("target_catalog");
        w.begin_array();
        for (const VariationTargetChoice& t : set.targets) write_target(w, t);
        w.end_array();
        w.key("widget_ids");
        w.begin_array();
        for (const std::uint64_t id : widget_ids) w.unsigned_integer(id);
        w.end_array();
        w.end_object();
    };
    return publish_record_body(dir / out::kCreateRecord, body);
}

// Reproduces a create run from its folder without an interface. Candidates are generated again
// from baseline and request, and then patch, PCM and project are compared with the stored files
// and the recorded digests. The first difference ends the run, and no replay record is written.
AcceptanceStatus variations_acceptance_replay(const fs::path& dir) {
    ORRIN_ASSIGN_OR_RETURN(const CreateRecord record, CreateRecord::read(dir));
    ORRIN_ASSIGN_OR_RETURN(const std::string baseline_file,
                           read_acceptance_file(dir / out::kBaselinePatch, kPatchArtifactCap));
    ORRIN_ASSIGN_OR_RETURN_WITH(const synth::Patch baseline_patch, synth::validated_patch_from_json(baseline_file),
                                variations_patch_error);
    // The file is parsed and serialised again because the recorded digest was taken over the
    // design's JSON text, not over the file's bytes.
    ORRIN_ASSIGN_OR_RETURN_WITH(const std::string baseline, synth::validated_patch_to_json(baseline_patch),
                                variations_patch_error);
    ORRIN_TRY(record.check_digest("baseline_sha256", baseline, "baseline hash differs"));
    ORRIN_ASSIGN_OR_RETURN(const std::string request_text, read_acceptance_file(dir / out::kRequest, kCreateRecordCap));
    // Here the raw text is hashed, matching how the create run took this digest from the file.
    ORRIN_TRY(record.check_digest("request_sha256", request_text, "recipe hash differs"));
    ORRIN_ASSIGN_OR_RETURN_WITH(sound_design::VariationRequest request,
                                sound_design::read_variation_request(std::string_view(request_text)),
                                [](const json::Error& e) { return service::kind_error("Json", e.message()); });
    // Copied out now, since the request is moved into the generator below.
    const std::uint32_t rate = request.sample_rate;

    // A session opened on the baseline alone, so nothing from the create run but its files can
    // influence the result.
    ORRIN_ASSIGN_OR_RETURN_WITH(const sound_design::EditSession session,
                                sound_design::EditSession::from_patch(baseline_patch, kHistoryDepth, kHistoryBudget),
                                service::box_authoring_error);
    const sound_design::EditTransaction transaction = session.begin("Fresh recipe");
    ORRIN_ASSIGN_OR_RETURN_WITH(const sound_design::VariationBatch batch,
                                sound_design::generate_variation_batch(transaction, std::move(request)),
                                [](const sound_design::VariationError& e) { return BoxedError::text(e.message()); });

    // The record is parsed again to reach its candidate list. A file that cannot be read or parsed
    // gives no document; the digest lookups below then find nothing, and the first candidate fails
    // as a mismatch.
    const std::optional<json::Document> create_doc = [&]() -> std::optional<json::Document> {
        auto text = read_acceptance_file(dir / out::kCreateRecord, kCreateRecordCap);
        if (!text) return std::nullopt;
        auto doc = json::Document::parse(*text);
        if (!doc) return std::nullopt;
        return std::move(*doc);
    }();
    std::uint64_t frames = 0;
    for (std::size_t i = 0; i < batch.candidates.size(); ++i) {
        const std::string stem = out::variation_candidate_stem(i);
        ORRIN_ASSIGN_OR_RETURN(const std::string patch, read_patch_bytes(dir / (stem + ".bnpatch")));
        ORRIN_ASSIGN_OR_RETURN(const std::string pcm,
                               read_acceptance_file(dir / (stem + ".f32le"), kProjectArtifactCap));
        ORRIN_ASSIGN_OR_RETURN(const std::string project,
                               read_acceptance_file(dir / (stem + ".bnproj"), kProjectArtifactCap));
        std::optional<json::Value> entry;
        if (create_doc && create_doc->root().is_object()) {
            if (const auto list = create_doc->root().find("candidates"); list && list->is_array()) {
                std::size_t at = 0;
                // Walks the list to the element at position i. A list that is too short leaves
                // entry empty.
                for (const json::Value element : list->elements()) {
                    if (at++ == i) entry = element;
                }
            }
        }
        // A missing entry, a missing key and a value that is not a string all come back as no
        // value, which matches() treats as a mismatch.
        const auto entry_digest = [&](std::string_view key) -> std::optional<std::string_view> {
            if (!entry || !entry->is_object()) return std::nullopt;
            const auto found = entry->find(key);
            if (!found || !found->is_string()) return std::nullopt;
            return found->string();
        };
        const auto matches = [&](std::string_view key, std::string_view bytes) {
            const auto recorded = entry_digest(key);
            return recorded && *recorded == service::sha256_hex(bytes);
        };
        const sound_design::VariationCandidate& fresh = batch.candidates[i];
        ORRIN_ASSIGN_OR_RETURN_WITH(const std::string fresh_json,
                                    synth::validated_patch_to_json(fresh.document.patch()->document),
                                    variations_patch_error);
        // Three things must agree: the recorded digest, the patch file and the JSON of the newly
        // generated candidate.
        if (!matches("patch_sha256", patch) || fresh_json != patch) {
            return fail(acceptance_error("fresh generation differs"));
        }
        if (!matches("pcm_sha256", pcm) || !matches("project_sha256", project)) {
            return fail(acceptance_error("capture hash differs"));
        }
        // Only a byte view of the project text, which must stay alive while it is decoded.
        const std::span<const std::uint8_t> project_bytes(reinterpret_cast<const std::uint8_t*>(project.data()),
                                                          project.size());
        ORRIN_ASSIGN_OR_RETURN_WITH(const auto decoded, synth::PerformanceProject::decode(project_bytes),
                                    variations_project_error);
        // First route to the audio: the stored project file alone must play back to the stored
        // PCM.
        ORRIN_ASSIGN_OR_RETURN(const service::PreviewPcm replayed, service::replay_preview(decoded));
        if (pcm_le_bytes(replayed.samples) != pcm) return fail(acceptance_error("portable project PCM differs"));
        // Second route: the new candidate is rendered from its patch, and both its PCM and its
        // encoded project must equal the stored files.
        ORRIN_ASSIGN_OR_RETURN(const service::Audition render,
                               service::render_audition_checked(fresh.document.patch(), rate));
        ORRIN_ASSIGN_OR_RETURN(const std::string fresh_project, encode_project(render.project));
        if (pcm_le_bytes(render.samples) != pcm || fresh_project != project) {
            return fail(acceptance_error("fresh candidate PCM or project differs"));
        }
        // Sums stereo frames over the candidates, so three renders of 48000 frames are reported as
        // 144000.
        frames += render.samples.size() / 2;
    }
    ORRIN_ASSIGN_OR_RETURN(const std::string selected, read_patch_bytes(dir / out::kSelectedPatch));
    ORRIN_ASSIGN_OR_RETURN(const std::string third,
                           read_patch_bytes(dir / (out::variation_candidate_stem(kVariationSelected) + ".bnpatch")));
    // Compares what the editor saved after applying with the candidate's own patch file, so
    // applying and saving must not have altered a byte.
    if (selected != third) return fail(acceptance_error("selected file differs"));

    // The exact flags are constants, as this point is reached only after the comparisons above
    // succeeded. Factory, quality and rate are copied from the create record, while the process id
    // is that of this run.
    const AcceptanceRecord replay{
        {"exact_fresh_pcm", true},
        {"exact_portable_pcm", true},
        {"exact_project_bytes", true},
        {"exact_recipe_candidates", true},
        {"factory", record.value("factory")},
        {"frames", frames},
        {"physical_device", false},
        {"pid", static_cast<std::uint64_t>(::getpid())},
        {"quality", record.value("quality")},
        {"rate", record.value("rate")},
    };
    return publish_record(dir / out::kReplayRecord, replay);
}

}  // namespace orrin::vale::app
