/*
 * Runs the variation workflow on AppState: it lists the design's modules for the form, starts a
 * job that generates or replays candidates, applies the selected one and exports its preview.
 * Generation fills the background job slot, and the batch that the other two steps need arrives in
 * the state when that job completes. Previews have a slot of their own, so one can render while a
 * background job runs. The functions that can refuse return the reason, or nothing on success.
 */
#include "orrin/vale/state/variations.hpp"

#include <cmath>
#include <utility>

#include "orrin/service/performance/library_jobs.hpp"
#include "orrin/service/preview/audition_export.hpp"
#include "orrin/synth/modular/parameter/parameter_catalog.hpp"
#include "orrin/vale/state/design_commit.hpp"
#include "orrin/vale/state/library.hpp"
#include "orrin/vale/state/sources.hpp"

namespace orrin::vale::app {

std::vector<VariationModule> variation_modules(const synth::Patch& patch) {
    namespace catalog = synth::parameter_catalog;
    std::vector<VariationModule> modules;
    modules.reserve(patch.nodes.size());
    for (const synth::NodeSpec& node : patch.nodes) {
        const catalog::NodeKindKey key = catalog::key_of(node.kind);
        // The key joins the node's id, kind code and setting, so a change in any of them makes
        // sync_controls rebuild the rows.
        VariationModule module{
            {node.id.value, node.kind.code(), {std::int64_t{key.setting}}}, std::string(node.kind.name()), {}};
        for (const synth::ParameterDescriptor& descriptor : catalog::descriptors(key)) {
            // The catalogue marks a missing maximum with NaN, which becomes an empty optional
            // here. Parameters in hertz are flagged so that sync_controls caps their maximum by
            // the preview rate.
            module.parameters.push_back(
                {descriptor.parameter, std::string(descriptor.parameter.text().view()), std::string(descriptor.label),
                 descriptor.minimum,
                 std::isnan(descriptor.maximum) ? std::nullopt : std::optional<float>(descriptor.maximum),
                 descriptor.unit == synth::ParameterUnit::Hertz});
        }
        modules.push_back(std::move(module));
    }
    return modules;
}

void sync_variation_controls(AppState& state) {
    state.panels.variations.sync_controls(variation_modules(state.edit.current().patch()->document),
                                          state.preview_rate);
}

std::optional<std::string> generate_variations(AppState& state) {
    if (state.background_job) return std::string(kDesignEditBeingPrepared);
    // The design may have changed since the form was last shown, so the rows are brought up to
    // date before they are parsed.
    sync_variation_controls(state);
    auto request = state.panels.variations.parse_request(state.preview_rate);
    if (!request) return std::move(request).error();
    // Taken from the same form that was just parsed; the job's completion compares it with the
    // form as it then stands.
    VariationFormSnapshot form = state.panels.variations.snapshot(state.preview_rate);
    sound_design::EditTransaction transaction = state.edit.begin(kApplyVariationLabel);
    const std::optional<VariationReplay>& replay = state.variation_replay;
    // A stored recipe is replayed only if the session still accepts its transaction, the form
    // reads exactly as recorded and a binding exists. Otherwise the candidates are generated
    // afresh.
    const bool replays = replay && state.edit.accepts(replay->bound.transaction) &&
                         VariationForm::snapshot_equals(form, replay->form) && replay->bound.binding;
    if (replays) {
        state.background_job.emplace(service::spawn_variation_replay_job(state.engine.job_starter, replay->bound,
                                                                         std::move(transaction), std::move(*request)));
        state.background_job_kind = "variation-replay";
    } else {
        state.background_job.emplace(
            service::spawn_variation_job(state.engine.job_starter, std::move(transaction), std::move(*request)));
        state.background_job_kind = "variations";
    }
    state.expected_generation_form = std::move(form);
    // If a recipe was stored but did not qualify, the status tells the user that its settings no
    // longer apply.
    state.status = !replays && replay ? kRecipeSettingsChanged : kGeneratingCandidates;
    return std::nullopt;
}

// Commits the selected candidate. Refusals before the batch is taken leave it in place, so the
// user can choose again.
std::optional<std::string> apply_variation_candidate(AppState& state) {
    if (!state.variation_batch) return std::string(kGenerateCandidatesFirst);
    const sound_design::VariationBatch& batch = *state.variation_batch;
    if (batch.candidates.empty() || !state.edit.accepts(batch.candidates.front().edit)) {
        return std::string(kCandidateDesignChanged);
    }
    const std::uint64_t index = state.panels.variations.selected;
    // The selection is tested again here because it lives in the form, apart from the batch.
    if (index >= batch.candidates.size()) return std::string(kChooseExistingCandidate);
    // The batch is consumed whatever follows.
    sound_design::VariationBatch taken = std::move(*std::exchange(state.variation_batch, std::nullopt));
    // The batch has already left the state, so a commit that fails below still requires a new
    // generation.
    sound_design::PreparedEdit edit = std::move(taken.candidates[index].edit);
    auto changed = commit_prepared_design(state, std::move(edit));
    if (!changed) return changed.error().message();
    // Only a real change is published; a candidate equal to the current design just reports that.
    if (*changed) {
        publish_if_live(state);
        state.status = kCandidateApplied;
    } else {
        state.status = kCandidatePreserves;
    }
    return std::nullopt;
}

std::optional<std::string> export_candidate_preview(AppState& state, std::string path) {
    if (state.preview_job) return std::string(kPreviewRunning);
    if (!state.variation_batch) return std::string(kGenerateCandidatesFirst);
    const sound_design::VariationBatch& batch = *state.variation_batch;
    const std::uint64_t index = state.panels.variations.selected;
    if (index >= batch.candidates.size()) return std::string(kChooseExistingCandidate);
    // The preview is rendered at the rate the batch was requested with, not at the current preview
    // rate, which may have changed since.
    state.preview_job =
        service::spawn_preview_export(state.engine.job_starter, std::move(path), batch.candidates[index].document,
                                      batch.variation_request()->sample_rate);
    state.status = kRenderingCandidate;
    return std::nullopt;
}

void export_candidate_preview_action(AppState& state) {
    // Tested before the dialog opens, so the user is not asked for a path that would then be
    // refused. export_candidate_preview repeats the test for its other callers.
    if (state.preview_job) return;
    auto answer = state.file_dialogs->save_file({"Export candidate preview", {{"WAV", {"wav"}}}, "candidate.wav"});
    if (!answer) {
        state.status = answer.error().message();
        return;
    }
    // An empty answer is a cancelled dialog, which leaves the status unchanged.
    if (!*answer) return;
    if (auto refused = export_candidate_preview(state, std::move(**answer))) state.status = std::move(*refused);
}

}  // namespace orrin::vale::app
